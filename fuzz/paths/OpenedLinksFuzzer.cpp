// Arbitrary links as the desktop hands them to the program: item and group links, and bookmarklet links
// with their "kind", "name" and "url" pairs. The first byte picks the form:
//   0  the rest as a link: whatever is taken from it is whole (no empty key, value, store or identifier)
//      and a bookmarklet's address is an http or https address with a host that reads back the same;
//   1  a store UUID (16 bytes) and a link identifier (the rest): the link written for them reads back
//      as the same two, as written and after a trip through its text;
//   2  a bookmarklet's name and address (split at the first zero byte), escaped as the bookmarklet's
//      script escapes them: the link reads back with the same name and address.
//   build-fuzz/fuzz/paths/fuzz_opened_links -max_len=512 CORPUS
#include "util/CVLinkParts.h"

#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void wrong(const char* what, const QString& link, const QString& expected, const QString& found)
{
    std::fprintf(stderr, "%s\n  link:     %s\n  expected: %s\n  found:    %s\n", what, qPrintable(link), qPrintable(expected),
                 qPrintable(found));
    std::abort();
}

void checkTaken(const QUrl& link)
{
    const QString text = link.toString(QUrl::FullyEncoded);
    if (const std::optional<CVLinkParts::ObjectLink> parts = CVLinkParts::objectLinkParts(link))
        if (parts->storeUUID.isEmpty() || parts->linkIdentifier.isEmpty())
            wrong("an object link without a store or identifier", text, QString(), parts->storeUUID + u'?' + parts->linkIdentifier);
    const QMap<QString, QString> parameters = CVLinkParts::actionLinkParameters(link);
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        if (it.key().isEmpty() || it.value().isEmpty())
            wrong("an empty bookmarklet key or value", text, QString(), it.key() + u'=' + it.value());
    for (const QString& candidate : {parameters.value(QStringLiteral("url")).trimmed(), link.toString()}) {
        const QUrl address = CVLinkParts::bookmarkletWebAddress(candidate);
        if (address.isEmpty())
            continue;
        const QString scheme = address.scheme().toLower();
        if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || address.host().isEmpty())
            wrong("a bookmarklet address that is no web address", text, QString(), address.toString());
        // The address is kept as text and opened later: read again, it is the same address.
        const QString kept = address.toString(QUrl::FullyEncoded);
        const QUrl again = CVLinkParts::bookmarkletWebAddress(kept);
        if (again.toString(QUrl::FullyEncoded) != kept)
            wrong("a bookmarklet address that reads back otherwise", text, kept, again.toString(QUrl::FullyEncoded));
    }
}

// As the bookmarklet's script escapes a value (encodeURIComponent).
QString escaped(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!'()*")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: {
        const QString text = QString::fromUtf8(rest);
        checkTaken(QUrl(text));
        checkTaken(QUrl(text, QUrl::StrictMode));
        break;
    }
    case 1: {
        // A store UUID is an upper-case UUID (from the first 16 bytes); a link identifier may be any text.
        if (rest.size() < 17)
            return 0;
        const QString storeUUID = QUuid::fromRfc4122(QByteArrayView(rest.constData(), 16)).toString(QUuid::WithoutBraces).toUpper();
        const QString identifier = QString::fromUtf8(rest.mid(16));
        if (identifier.isEmpty())
            return 0;
        for (const QString& scheme : {QStringLiteral("x-corvale-item"), QStringLiteral("x-corvale-group")}) {
            const QUrl link = CVLinkParts::objectLinkURL(scheme, storeUUID, identifier);
            for (const QUrl& read : {link, QUrl(link.toString()), QUrl(link.toString(QUrl::FullyEncoded))}) {
                const std::optional<CVLinkParts::ObjectLink> parts = CVLinkParts::objectLinkParts(read);
                const QString found = parts ? parts->storeUUID + u'?' + parts->linkIdentifier : QStringLiteral("(nothing)");
                if (!parts || parts->storeUUID.compare(storeUUID, Qt::CaseInsensitive) != 0 || parts->linkIdentifier != identifier)
                    wrong("an object link that does not read back", read.toString(QUrl::FullyEncoded), storeUUID + u'?' + identifier, found);
            }
            checkTaken(link);
        }
        break;
    }
    case 2: {
        const qsizetype split = rest.indexOf('\0');
        const QString name = QString::fromUtf8(split < 0 ? rest : rest.left(split));
        const QString url = split < 0 ? QString() : QString::fromUtf8(rest.mid(split + 1));
        const QString text = QStringLiteral("x-corvale://new?kind=Bookmark&name=") + escaped(name) + QStringLiteral("&url=") + escaped(url);
        for (const QUrl& link : {QUrl(text), QUrl(QUrl(text).toString())}) {
            const QMap<QString, QString> parameters = CVLinkParts::actionLinkParameters(link);
            if (parameters.value(QStringLiteral("kind")) != QLatin1String("Bookmark"))
                wrong("a bookmarklet link that loses its kind", text, QStringLiteral("Bookmark"), parameters.value(QStringLiteral("kind")));
            if (parameters.value(QStringLiteral("name")) != name)
                wrong("a bookmarklet link that changes its name", text, name, parameters.value(QStringLiteral("name")));
            if (parameters.value(QStringLiteral("url")) != url)
                wrong("a bookmarklet link that changes its address", text, url, parameters.value(QStringLiteral("url")));
            checkTaken(link);
        }
        break;
    }
    }
    return 0;
}
