#include "util/CVLinkParts.h"

#include <QStringList>

namespace CVLinkParts {

QUrl objectLinkURL(const QString& scheme, const QString& storeUUID, const QString& linkIdentifier)
{
    // Escaped, an identifier holding "#", "%" or a blank reads back whole; a UUID is written as it is.
    return QUrl(scheme + QStringLiteral("://") + storeUUID + QLatin1Char('?') +
                QString::fromLatin1(QUrl::toPercentEncoding(linkIdentifier)));
}

std::optional<ObjectLink> objectLinkParts(const QUrl& url)
{
    ObjectLink link{url.host(QUrl::FullyDecoded), url.query(QUrl::FullyDecoded)};
    if (link.storeUUID.isEmpty() || link.linkIdentifier.isEmpty())
        return std::nullopt;
    return link;
}

QMap<QString, QString> actionLinkParameters(const QUrl& url)
{
    QMap<QString, QString> parameters;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& part : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString unescaped = QUrl::fromPercentEncoding(part.toUtf8());
        const qsizetype equals = unescaped.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = unescaped.left(equals);
        const QString value = unescaped.mid(equals + 1);
        if (!key.isEmpty() && !value.isEmpty())
            parameters.insert(key, value);
    }
    return parameters;
}

QUrl bookmarkletWebAddress(const QString& urlString)
{
    // A bookmarklet never makes the program fetch or keep a file:, data: or program link.
    const QUrl url(urlString, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return QUrl();
    return url;
}

} // namespace CVLinkParts
