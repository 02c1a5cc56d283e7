#pragma once

#include "platform/web/WebArchive.h"

#include <QByteArray>
#include <QUrl>

class QWebEngineProfile;

namespace platform {

// Stored pages (web archives, HTML files, HTML strings the program loads) reach the engine only through
// this scheme: each published page gets a host of its own, a random token, and the scheme gives every
// page an opaque origin with no access to local files. A page is served only to itself and to loads the
// program starts; pages of other origins are refused.
//
// The scheme is "x-corvale-stored", with scripts off. Absolute subresource addresses are pointed at their
// stored copies when served and put back when a stored page is archived again, and a stored page reaches
// nothing outside the scheme. A page read from a file may also load the files of its own folder (and its
// sub-folders) by relative address, an image beside it say; nothing outside that folder is served, by
// "../", its encoded forms or a link that points out of it.
class WebContentScheme {
public:
    static inline const QByteArray Name = QByteArrayLiteral("x-corvale-stored");

    // Registers the scheme with the engine; runs before the application object is made.
    static void registerScheme();
    // Serves the scheme in profile (once per profile).
    static void installHandler(QWebEngineProfile* profile);

    // Serves archive until it is withdrawn; answers the address of its main resource. With a folder, the
    // files inside it are served too, under the addresses relative ones of the page resolve to.
    static QUrl publish(const WebArchive& archive, const QString& folder = QString());
    static void withdraw(const QUrl& url);
    static bool isStoredContentUrl(const QUrl& url);
    // Whether a request for url, made by a page of the origin initiator, is served: loads the program
    // starts (no initiator), stored pages (opaque origins) and a stored page asking for its own host's
    // resources are; pages of any other origin are refused.
    static bool isRequestAllowed(const QUrl& url, const QUrl& initiator);
    // The archive published under url's host; null when none.
    static const WebArchive* archiveForUrl(const QUrl& url);
    // The file inside the folder of url's page that url stands for: an existing, readable file whose
    // path, with every link resolved, lies inside the folder (resolved the same way); empty otherwise.
    static QString fileForUrl(const QUrl& url);
    // The original address a published address stands for (the archive's resource address), or url.
    static QUrl originalUrl(const QUrl& url);
    // data with the served addresses of url's page put back to the addresses they stand for.
    static QByteArray restoreOriginalUrls(QByteArray data, const QUrl& url);
};

} // namespace platform
