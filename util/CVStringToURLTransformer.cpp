/*
 * Turns a URL into readable text and typed text back into a URL, answering an empty variant for
 * nil in both directions. Going back, escaping has to come before the strict parse, which accepts
 * no raw spaces.
 */
#include "util/CVStringToURLTransformer.h"

#include "platform/core/VariantValues.h"

#include <QUrl>

QVariant CVStringToURLTransformer::transformedValue(const QVariant& value) const
{
    if (platform::isNilValue(value))
        return {};
    const QUrl url = value.metaType().id() == QMetaType::QUrl ? value.toUrl() : QUrl(value.toString());
    if (url.isEmpty())
        return {};
    return QUrl::fromPercentEncoding(url.toEncoded());
}

QVariant CVStringToURLTransformer::reverseTransformedValue(const QVariant& value) const
{
    if (platform::isNilValue(value))
        return {};
    const QString text = value.toString().trimmed();
    // Characters outside a URL's repertoire are escaped (as UTF-8); reserved characters and "%" keep
    // their meaning.
    static const QByteArray kept = QByteArrayLiteral("-._~!$&'()*+,;=:/?#[]@%");
    QString escaped;
    // Escaping works on UTF-8 bytes, so one character can give several escapes: "é" is the bytes
    // C3 A9 and becomes "%C3%A9", while a space becomes "%20".
    for (const char byte : text.toUtf8()) {
        const uchar c = uchar(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c < 0x80 && kept.contains(char(c))))
            escaped += QLatin1Char(char(c));
        else
            escaped += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    if (escaped.isEmpty())
        return {};
    // The test still works on escaped text because ":" and "/" are among the kept characters.
    if (!stringHasProtocol(escaped))
        escaped.prepend(QStringLiteral("http://"));
    const QUrl url(escaped, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    return url;
}

bool CVStringToURLTransformer::stringHasProtocol(const QString& string)
{
    return string.contains(QStringLiteral("://"));
}
