#include "util/CVLinkParts.h"

#include "tests/util/QStringPrinter.h"

#include <gtest/gtest.h>

using namespace CVLinkParts;

// An item or group link reads back as the store and identifier it was written for, as written and after
// a trip through its text; a UUID identifier is written as it always was.
TEST(CVLinkParts, ObjectLinksReadBackWhatTheyWereWrittenFor)
{
    const QString store = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD");
    const QString uuid = QStringLiteral("1F2E3D4C-5B6A-4789-9ABC-DEF012345678");
    EXPECT_EQ(objectLinkURL(QStringLiteral("x-corvale-item"), store, uuid).toString(),
              QStringLiteral("x-corvale-item://0a1b2c3d-0000-4000-8000-00000000abcd?1F2E3D4C-5B6A-4789-9ABC-DEF012345678"));
    // Found by fuzzing: a "#" ended the identifier (the rest became the fragment), and "%" and blanks
    // did not read back either.
    for (const QString& identifier : {uuid, QStringLiteral("id #with a hash"), QStringLiteral("50% off"),
                                      QStringLiteral("a&b=c?d"), QString::fromUtf8("caf\u00e9 +1")}) {
        SCOPED_TRACE(identifier.toStdString());
        const QUrl link = objectLinkURL(QStringLiteral("x-corvale-group"), store, identifier);
        for (const QUrl& read : {link, QUrl(link.toString()), QUrl(link.toString(QUrl::FullyEncoded))}) {
            const std::optional<ObjectLink> parts = objectLinkParts(read);
            ASSERT_TRUE(parts);
            EXPECT_EQ(parts->storeUUID.compare(store, Qt::CaseInsensitive), 0) << parts->storeUUID.toStdString();
            EXPECT_EQ(parts->linkIdentifier, identifier);
        }
    }
    EXPECT_FALSE(objectLinkParts(QUrl(QStringLiteral("x-corvale-item://?abc"))));
    EXPECT_FALSE(objectLinkParts(QUrl(QStringLiteral("x-corvale-item://0A1B"))));
}

TEST(CVLinkParts, BookmarkletAddressesAreWebAddressesOnly)
{
    const struct {
        const char* text;
        const char* taken; // nullptr: refused
    } rows[] = {
        {"https://example.org/page?a=1#top", "https://example.org/page?a=1#top"},
        {"HTTP://Example.org/", "http://example.org/"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"data:text/html,x", nullptr},
        {"https:///no-host", nullptr},
        {"http://exa mple.org/", nullptr},
        {"", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const QUrl taken = bookmarkletWebAddress(QString::fromUtf8(row.text));
        EXPECT_EQ(taken.toString(), row.taken ? QString::fromUtf8(row.taken) : QString());
    }
}
