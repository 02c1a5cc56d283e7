/*
 * Finds web and e-mail addresses in an attributed string and lays link attributes over them, and
 * takes those links away again. Detection makes one pass over the text per address prefix and a
 * last one that looks for "@"; a candidate must parse as a URL before markLink sets its link,
 * marker and tool-tip together. The marker ties the two directions: removal looks for it set to
 * true, while detection skips a candidate whose first character carries it set to false.
 */
#include "util/AttributedStringExtensions.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/text/TextAttributes.h"
#include "util/CharacterSetExtensions.h"

#include <QUrl>

namespace HSExtensions {

namespace {

using platform::AttributedString;
using platform::TextRange;

// A missing marker gives an invalid QVariant and does not protect; neither does true, so text
// linked by an earlier run can be marked again.
bool isProtected(const AttributedString& string, qsizetype index)
{
    const QVariant marker = string.attributeAt(CVTemporaryLinkAttributeName, index);
    return marker.isValid() && !marker.toBool();
}

// A URL made of text, or nothing when the text is not a valid address. Host names in other scripts are
// taken (they are sent in their ASCII form).
QUrl urlFromText(const QString& text)
{
    // Strict mode refuses malformed text instead of repairing it. Text without a scheme can still
    // parse, as a relative URL, hence the second test.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    return url;
}

void markLink(AttributedString& string, TextRange range, const QUrl& url, const QString& toolTip)
{
    string.addAttributes({ { platform::LinkAttributeName, url },
                           { CVTemporaryLinkAttributeName, true },
                           { platform::ToolTipAttributeName, toolTip } },
                         range);
}

// Web addresses that start with prefix, each up to the next delimiter. The URL is made from the text
// with urlPrefix in front.
void detectAddresses(AttributedString& string, const QString& prefix, const QString& urlPrefix)
{
    const QString& text = string.string();
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype start = text.indexOf(prefix, position);
        if (start < 0)
            break;
        qsizetype end = start + prefix.size();
        while (end < text.size() && !isURLDelimiter(text.at(end)))
            ++end;
        // Set before the checks below so that a rejected candidate is passed over too; the loop
        // would otherwise find the same one again without end.
        position = end;
        if (isProtected(string, start) || end == start + prefix.size())
            continue;
        const QString address = urlPrefix + text.mid(start, end - start);
        const QUrl url = urlFromText(address);
        if (url.isEmpty())
            continue;
        markLink(string, TextRange(start, end - start), url, address);
    }
}

void detectEmailAddresses(AttributedString& string)
{
    const QString& text = string.string();
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype at = text.indexOf(QLatin1Char('@'), position);
        if (at < 0 || at == text.size() - 1)
            break;
        if (at == 0) {
            position = 1;
            continue;
        }
        qsizetype before = at - 1;
        while (before >= 0 && !isEmailDelimiter(text.at(before)))
            --before;
        if (before == at - 1) {
            position = at + 1;
            continue;
        }
        const qsizetype start = before + 1;
        qsizetype end = at + 1;
        while (end < text.size() && !isEmailDelimiter(text.at(end)))
            ++end;
        position = end;
        if (isProtected(string, start) || end == at + 1)
            continue;
        const QString address = text.mid(start, end - start);
        const QUrl url = urlFromText(QStringLiteral("mailto:") + address);
        if (url.isEmpty())
            continue;
        markLink(string, TextRange(start, end - start), url,
                 platform::formatString(platform::localizedString(QStringLiteral("Email %@")), address));
    }
}

} // namespace

void checkForLinksInRange(AttributedString& string, TextRange range)
{
    Q_UNUSED(range)
    for (const char* prefix : { "http://", "mailto://", "ftp://", "https://" })
        detectAddresses(string, QString::fromLatin1(prefix), QString());
    detectAddresses(string, QStringLiteral("www."), QStringLiteral("http://"));
    detectEmailAddresses(string);
}

void removeTemporaryLinksInRange(AttributedString& string, TextRange range)
{
    // Runs are gathered first and changed afterwards, so the attributes are not altered while they
    // are being enumerated.
    std::vector<TextRange> links;
    string.enumerateAttributes(range, [&](const QVariantMap& attributes, TextRange run) {
        if (attributes.contains(platform::LinkAttributeName) && attributes.value(CVTemporaryLinkAttributeName).toBool())
            links.push_back(run);
        return true;
    });
    for (const TextRange& run : links) {
        string.removeAttribute(platform::LinkAttributeName, run);
        string.removeAttribute(CVTemporaryLinkAttributeName, run);
        string.removeAttribute(platform::ToolTipAttributeName, run);
    }
}

} // namespace HSExtensions
