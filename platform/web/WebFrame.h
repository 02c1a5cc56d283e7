#pragma once

#include "platform/web/WebArchive.h"
#include "platform/web/WebURLResponse.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <memory>

namespace platform {

class WebView;

// What a frame loaded: its main resource (address, MIME type, response) and the resources it loaded
// beside it, as the engine saved them.
struct WebDataSource {
    WebResource mainResource;
    WebURLResponse response;
    QList<WebResource> subresources;
};

// A frame of a web view. The main frame loads requests, data and HTML strings; child frames are known by
// name and by the element that hosts them, and their content comes from the page's archive.
class WebFrame {
public:
    WebFrame(WebView* view, WebFrame* parent, QString name, bool hostedByFrameElement);
    ~WebFrame();

    WebView* webView() const { return m_view; }
    WebFrame* parentFrame() const { return m_parent; }
    QString name() const { return m_name; }
    bool isMainFrame() const { return m_parent == nullptr; }
    // A frame of a frameset (a frame element) rather than an inline frame.
    bool isHostedByFrameElement() const { return m_hostedByFrameElement; }

    // Loading (main frame only; child frames ignore these). A file URL is shown as stored content; an
    // http or https request as a live page; other schemes are refused with an error.
    void loadRequest(const QUrl& url);
    void loadData(const QByteArray& data, const QString& mimeType, const QString& textEncodingName,
                  const QUrl& baseUrl);
    // The same, and the page may load the files inside folder by their relative addresses.
    void loadData(const QByteArray& data, const QString& mimeType, const QString& textEncodingName,
                  const QUrl& baseUrl, const QString& folder);
    void loadHTMLString(const QString& html, const QUrl& baseUrl);
    // Shows html in place of an address that could not be reached; the frame's URL stays that address.
    void loadAlternateHTMLString(const QString& html, const QUrl& baseUrl, const QUrl& unreachableUrl);
    void loadArchive(const WebArchive& archive);
    void reload();
    void stopLoading();

    // The frames in this frame's document, read when asked.
    QList<WebFrame*> childFrames();
    WebFrame* findFrameNamed(const QString& name);
    bool isFrameset();

    WebDataSource dataSource();
    // The page with everything it loaded, in archive form; invalid when the engine could not save it.
    WebArchive webArchive(Error* error = nullptr);
    // The archive completed with the resources the frame loaded that archive lacks, each with the
    // response cached for its address (address -> archived response); archive is not changed.
    QVariantMap webArchiveDictionaryWithDictionary(const QVariantMap& archive, const QVariantMap& cachedResponses);

    QString bodyInnerHTML();
    QString documentElementOuterHTML();
    // The laid-out document's size, and the PDF of a rectangle of it.
    QRectF documentBounds();
    QByteArray dataWithPDFInsideRect(const QRectF& rect);

private:
    QVariant evaluate(const QString& script);
    WebArchive archiveForThisFrame(const WebArchive& page);

    WebView* m_view;
    WebFrame* m_parent;
    QString m_name;
    bool m_hostedByFrameElement;
    std::vector<std::unique_ptr<WebFrame>> m_children;
};

} // namespace platform
