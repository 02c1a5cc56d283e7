#pragma once

#include <QStringList>
#include <QUrl>

#include <memory>

namespace platform {
class Pasteboard;
}

inline const QString CVWebPDFURLFileExtension = QStringLiteral("cvpdfurl");

// A web page to be kept as a one-page PDF, not rendered yet: a file ("cvpdfurl") holding the page's
// address and the smallest page size to lay it out at, a keyed archive of the dictionary {"URL": the
// address as a URL, "minWidth", "minHeight": points}. A file whose root is the address alone (a web
// archive placeholder) reads with both sizes 0, and so does a missing size.
//
// Made from a web address on a pasteboard, with the same test as web archive placeholders; only http and
// https addresses make placeholders, since the editor loads the page from the web.
class CVWebPDFURLFile {
public:
    CVWebPDFURLFile() = default;
    explicit CVWebPDFURLFile(const QUrl& url) : m_url(url) {}
    // The placeholder in a file; no URL when the file is missing or unreadable.
    static CVWebPDFURLFile fromFile(const QString& path);
    // Whether path names a placeholder: its extension is exactly "cvpdfurl".
    static bool isPlaceholderPath(const QString& path);

    static bool canInitWithPasteboard(const platform::Pasteboard& pasteboard);
    // A placeholder (sizes 0) for the pasteboard's web address; null when it holds none.
    static std::unique_ptr<CVWebPDFURLFile> webPDFWithPasteboard(const platform::Pasteboard& pasteboard);
    static QStringList webPDFPasteboardTypes();

    bool writeToFile(const QString& path) const;

    QUrl URL() const { return m_url; }
    void setURL(const QUrl& url) { m_url = url; }
    double minWidth() const { return m_minWidth; }
    void setMinWidth(double width) { m_minWidth = width; }
    double minHeight() const { return m_minHeight; }
    void setMinHeight(double height) { m_minHeight = height; }

private:
    QUrl m_url;
    double m_minWidth = 0;
    double m_minHeight = 0;
};
