#pragma once

#include <QStringList>
#include <QUrl>

#include <memory>

namespace platform {
class Pasteboard;
}

inline const QString CVWebArchiveURLFileExtension = QStringLiteral("cvwaurl");

// A web archive not loaded yet: a file ("cvwaurl") holding only the page's address, a keyed archive
// whose root object is the URL. Made from a web URL on a pasteboard; only http and https addresses make
// placeholders, since the editor loads the page from the web.
//
// The "cvwaurl" placeholder: a keyed archive of the URL; placeholders only for http and https, from the same
// pasteboard entry the test reads. The editor moves the item to the written archive with
// changeOriginalFileTo, which removes the placeholder; content that is not a page leaves the placeholder in
// place.
class CVWebArchiveURLFile {
public:
    CVWebArchiveURLFile() = default;
    explicit CVWebArchiveURLFile(const QUrl& url) : m_url(url) {}
    // The URL of a placeholder file; none when the file is missing or unreadable.
    static CVWebArchiveURLFile fromFile(const QString& path);

    static bool canInitWithPasteboard(const platform::Pasteboard& pasteboard);
    // A placeholder for the pasteboard's web address; null when it holds none.
    static std::unique_ptr<CVWebArchiveURLFile> webArchiveWithPasteboard(const platform::Pasteboard& pasteboard);
    static QStringList webArchivePasteboardTypes();

    bool writeToFile(const QString& path) const;
    QUrl URL() const { return m_url; }
    void setURL(const QUrl& url) { m_url = url; }

private:
    QUrl m_url;
};
