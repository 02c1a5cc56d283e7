/*
 * Runs one regular expression over plain text and returns the range and QUrl of the links it
 * finds, in text order. A match is shortened by trimmedLength where its pattern may have run into
 * the sentence around it, then turned into a URL, with a scheme put in front where the text has
 * none. Matches that do not give a usable URL are dropped.
 */
#include "platform/text/LinkDetector.h"

#include <QRegularExpression>

namespace platform {

namespace {

// Trims what a sentence around a link adds at its end.
qsizetype trimmedLength(const QString& text, qsizetype start, qsizetype length)
{
    while (length > 0) {
        const QChar last = text.at(start + length - 1);
        if (QStringLiteral(".,;:!?'\"\u2019\u201D").contains(last)) {
            --length;
            continue;
        }
        static const QString closers = QStringLiteral(")]}>");
        static const QString openers = QStringLiteral("([{<");
        const qsizetype closer = closers.indexOf(last);
        if (closer >= 0) {
            const QStringView link(text.constData() + start, length);
            // A closing bracket stays when the link holds its partner: "x/a_(b)" has one of both
            // and is kept, while "x/a)" loses its bracket. The loop then looks at the new last
            // character, so ")." goes in two turns.
            if (link.count(openers.at(closer)) < link.count(last)) {
                --length;
                continue;
            }
        }
        break;
    }
    return length;
}

} // namespace

QList<LinkDetector::Link> LinkDetector::detectLinks(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(
            // scheme URLs
            R"((?<url>\b(?:https?|ftp|file|sftp|ssh|feed|news|x-corvale(?:-item|-group)?)://[^\s<>"]+|\bmailto:[^\s<>"]+)|)"
            // www. host names
            R"((?<www>\bwww\.[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+(?:[/?#][^\s<>"]*)?)|)"
            // e-mail addresses
            R"((?<mail>\b[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}\b))"),
        QRegularExpression::UseUnicodePropertiesOption);
    QList<Link> links;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString kind;
        for (const char* name : {"url", "www", "mail"}) {
            if (match.capturedLength(QLatin1String(name)) > 0) {
                kind = QLatin1String(name);
                break;
            }
        }
        const qsizetype start = match.capturedStart(kind);
        qsizetype length = match.capturedLength(kind);
        // The mail pattern ends in letters, so there is nothing to trim.
        if (kind != QLatin1String("mail"))
            length = trimmedLength(text, start, length);
        const QString found = text.mid(start, length);
        QUrl url;
        if (kind == QLatin1String("url"))
            url = QUrl(found, QUrl::TolerantMode);
        else if (kind == QLatin1String("www"))
            url = QUrl(QStringLiteral("http://") + found, QUrl::TolerantMode);
        else
            url = QUrl(QStringLiteral("mailto:") + found, QUrl::TolerantMode);
        // A scheme URL without a host is dropped, except mailto and file, which may have none.
        if (length > 0 && url.isValid() && !(kind == QLatin1String("url") && url.scheme() != QLatin1String("mailto") && url.host().isEmpty() && url.scheme() != QLatin1String("file")))
            links.append(Link{TextRange(start, length), url});
    }
    return links;
}

} // namespace platform
