#include "search/CVItemIndexExtensions.h"

#include <gtest/gtest.h>

namespace {

TEST(ItemIndexTextTest, MailTextIsTheAddressAndSubjectHeadersThenTheBody)
{
    const struct {
        const char* what;
        const char* message;
        const char* text;
    } cases[] = {
        {"subject and sender, then the body from the empty line's line end",
         "Subject: Hello\nFrom: ann@example.org\nX-Mailer: any\n\nBody text", "Hello ann@example.org \nBody text"},
        {"the headers in their order, whatever the message's", "Cc: carl\nTo: bob\nReply-To: dora\nSubject: Plan\n\nx",
         "Plan bob carl dora \nx"},
        {"a folded subject keeps both lines", "Subject: Part one\n\tpart two\n\nX", "Part one \tpart two \nX"},
        {"CR LF line ends read as single ones", "Subject: Hi\r\nTo: bob\r\n\r\nBody", "Hi bob \r\nBody"},
        {"header names in any case; a later header replaces an earlier one", "TO: a\nto: b\n\nx", "b \nx"},
        {"a last header that reaches the end", "Subject: only", "only "},
        {"multipart/alternative: the first part only",
         "Subject: S\nContent-Type: multipart/alternative; boundary=\"XX\"\n\npreamble\n--XX\nContent-Type: text/plain\n\n"
         "plain part\n--XX\nContent-Type: text/html\n\n<p>html</p>\n--XX--\n",
         "S plain part\n"},
        {"multipart without its delimiter: the headers alone",
         "Subject: S\nContent-Type: multipart/alternative; boundary=YY\n\nno parts here", "S "},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(CVItemIndexExtensions::emailContentForIndexing(QString::fromUtf8(row.message)), QString::fromUtf8(row.text))
            << row.what;
    }
}

TEST(ItemIndexTextTest, BookmarkTextIsItsNameOrHostAndItsUrl)
{
    EXPECT_EQ(CVItemIndexExtensions::bookmarkContentForIndexing(QStringLiteral("Tide tables"),
                                                                 QStringLiteral("https://example.org/tides")),
              QStringLiteral("Tide tables https://example.org/tides"));
    EXPECT_EQ(CVItemIndexExtensions::bookmarkContentForIndexing(QString(), QStringLiteral("https://example.org/page")),
              QStringLiteral("example.org https://example.org/page"));
}

} // namespace
