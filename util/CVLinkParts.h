#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

// The links handed to the program from outside, taken apart without the library: item and group links
// ("<scheme>://<store UUID>?<link identifier>") and the bookmarklet links' query ("kind", "name" and
// "url" pairs). No state; any thread. CVOpenRequests acts on the parts, CVItemPasteboard and
// CVGroupPasteboard write the links.
namespace CVLinkParts {

struct ObjectLink {
    QString storeUUID;
    QString linkIdentifier;
};

// The link to the object with linkIdentifier in the store with storeUUID; the identifier is
// percent-encoded (a UUID is left as it is), so whatever it holds reads back whole.
QUrl objectLinkURL(const QString& scheme, const QString& storeUUID, const QString& linkIdentifier);
// The store UUID (the host) and the link identifier (the whole query, decoded) of an item or group link;
// nullopt when either is missing.
std::optional<ObjectLink> objectLinkParts(const QUrl& url);

// The key=value pairs of a bookmarklet link's query: each pair unescaped before its first "=" is looked
// for; pairs with an empty key or value, or without "=", are skipped; a later key wins.
QMap<QString, QString> actionLinkParameters(const QUrl& url);
// The web address a bookmarklet's "url" names: taken only when it is a valid http or https address
// with a host; otherwise an empty URL.
QUrl bookmarkletWebAddress(const QString& urlString);

} // namespace CVLinkParts
