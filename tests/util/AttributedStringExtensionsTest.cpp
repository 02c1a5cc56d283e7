/*
 * Checks how web and mail addresses in attributed text are turned into links, and how those links
 * are removed again. A link consists of a URL attribute, a tool tip and a marker,
 * CVTemporaryLinkAttributeName, which tells detected links from protected ones. The first test
 * compares the links found in a table of texts; the second mixes detected, user-made and protected
 * links in one string and follows what survives detection and removal.
 */
#include "util/AttributedStringExtensions.h"

#include "platform/text/TextAttributes.h"
#include "tests/util/QStringPrinter.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace HSExtensions;
using platform::AttributedString;
using platform::TextRange;

namespace {

// One link as the tests compare it: the text it covers, its address and its tool tip. The
// defaulted comparison lets whole lists be compared at once.
struct FoundLink {
    QString text;
    QString url;
    QString toolTip;
    friend bool operator==(const FoundLink&, const FoundLink&) = default;
};

std::vector<FoundLink> links(const AttributedString& string)
{
    std::vector<FoundLink> found;
    string.enumerateAttribute(platform::LinkAttributeName, string.fullRange(), [&](const QVariant& value, TextRange range) {
        // Stretches of text without a link arrive with an invalid value and are skipped. The tool
        // tip is read at the first character of the link only.
        if (value.isValid())
            found.push_back({ string.string().mid(range.location, range.length), value.toUrl().toString(),
                              string.attributeAt(platform::ToolTipAttributeName, range.location).toString() });
        return true;
    });
    return found;
}

// Lets a failed comparison print readable links instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const FoundLink& link)
{
    return out << link.text.toStdString() << " -> " << link.url.toStdString() << " (" << link.toolTip.toStdString() << ")";
}

} // namespace

TEST(AttributedStringExtensions, LinksFoundInText)
{
    struct Row {
        const char* text;
        std::vector<FoundLink> expected;
    };
    const Row rows[] = {
        { "see http://example.org/a(b) now", { { "http://example.org/a", "http://example.org/a", "http://example.org/a" } } },
        { "(https://example.org)", { { "https://example.org", "https://example.org", "https://example.org" } } },
        { "[ftp://files.example.org/x]", { { "ftp://files.example.org/x", "ftp://files.example.org/x", "ftp://files.example.org/x" } } },
        // Dots end neither kind of address.
        { "Go to http://example.org.", { { "http://example.org.", "http://example.org.", "http://example.org." } } },
        { "Write to ann@example.org.", { { "ann@example.org.", "mailto:ann@example.org.", "Email ann@example.org." } } },
        { "mail (bob_x-y@mail.example.com), please",
          { { "bob_x-y@mail.example.com", "mailto:bob_x-y@mail.example.com", "Email bob_x-y@mail.example.com" } } },
        { "www.example.org/x", { { "www.example.org/x", "http://www.example.org/x", "http://www.example.org/x" } } },
        // The "www." inside a web address is marked again with the same address: one link.
        { "http://www.example.org", { { "http://www.example.org", "http://www.example.org", "http://www.example.org" } } },
        { "http:// alone", {} },
        { "www. alone", {} },
        { "a @b and c@ d and @x and y@", {} },
        { "http://exa mple", { { "http://exa", "http://exa", "http://exa" } } },
        // Host names in other scripts.
        { "http://b\u00FCcher.example/ and www.\u4F8B\u3048.jp",
          { { "http://b\u00FCcher.example/", "http://b\u00FCcher.example/", "http://b\u00FCcher.example/" },
            { "www.\u4F8B\u3048.jp", "http://www.\u4F8B\u3048.jp", "http://www.\u4F8B\u3048.jp" } } },
        { "jos\u00E9@b\u00FCcher.example", { { "jos\u00E9@b\u00FCcher.example", "mailto:jos\u00E9@b\u00FCcher.example", "Email jos\u00E9@b\u00FCcher.example" } } },
    };
    for (const Row& row : rows) {
        AttributedString string(QString::fromUtf8(row.text));
        // An empty range at the start must still find links further on, such as the one at
        // position 4 in the first row.
        checkForLinksInRange(string, TextRange(0, 0));
        std::vector<FoundLink> expected;
        // Passes the expected address through QUrl, as links() does, so both sides write host
        // names in other scripts the same way.
        for (const FoundLink& link : row.expected)
            expected.push_back({ link.text, QUrl(link.url).toString(), link.toolTip });
        EXPECT_EQ(links(string), expected) << row.text;

        // Again: nothing changes.
        const AttributedString once = string;
        // This time the range is the full text, so both ways of asking must lead to the same
        // links.
        checkForLinksInRange(string, string.fullRange());
        EXPECT_EQ(string, once) << row.text;
    }
}

TEST(AttributedStringExtensions, ProtectedAndUserLinksSurvive)
{
    const QString text = QStringLiteral("user http://a.example mine http://b.example auto http://c.example");
    AttributedString string(text);
    const TextRange user(text.indexOf(QStringLiteral("http://a")), 16);
    const TextRange protectedRange(text.indexOf(QStringLiteral("http://b")), 16);
    string.addAttribute(platform::LinkAttributeName, QUrl(QStringLiteral("http://elsewhere.example")), user);
    string.addAttribute(platform::LinkAttributeName, QUrl(QStringLiteral("http://mine.example")), protectedRange);
    // The marker with the value false protects a link. The user's link above has no marker at all,
    // and so is open to being replaced.
    string.addAttribute(CVTemporaryLinkAttributeName, false, protectedRange);

    checkForLinksInRange(string, string.fullRange());
    // Detection lays its link over the user's; the protected range keeps its own.
    EXPECT_EQ(string.attributeAt(platform::LinkAttributeName, user.location).toUrl(), QUrl(QStringLiteral("http://a.example")));
    EXPECT_EQ(string.attributeAt(platform::LinkAttributeName, protectedRange.location).toUrl(),
              QUrl(QStringLiteral("http://mine.example")));

    // Removal inside a range takes only detected links there.
    const qsizetype c = text.indexOf(QStringLiteral("http://c"));
    // The range runs from the last address to the end of the text, so the links before it have to
    // stay.
    removeTemporaryLinksInRange(string, TextRange(c, text.size() - c));
    // Link, tool tip and marker go together; a marker or tool tip left behind would describe a
    // link that is gone.
    EXPECT_FALSE(string.attributeAt(platform::LinkAttributeName, c).isValid());
    EXPECT_FALSE(string.attributeAt(platform::ToolTipAttributeName, c).isValid());
    EXPECT_FALSE(string.attributeAt(CVTemporaryLinkAttributeName, c).isValid());
    EXPECT_TRUE(string.attributeAt(platform::LinkAttributeName, user.location).isValid());

    removeTemporaryLinksInRange(string, string.fullRange());
    // Detection had replaced the user's link with its own, so removal takes it as a detected one.
    // The address the user had set does not come back.
    EXPECT_FALSE(string.attributeAt(platform::LinkAttributeName, user.location).isValid());
    EXPECT_EQ(string.attributeAt(platform::LinkAttributeName, protectedRange.location).toUrl(),
              QUrl(QStringLiteral("http://mine.example")));
}
