#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace platform {

// One resource of a web archive: its bytes, MIME type, absolute URL, text encoding, the frame name (main
// resources of subframes only) and the archived response, if one was kept.
struct WebResource {
    QByteArray data;
    QString mimeType;
    QString url;
    QString textEncodingName;
    QString frameName;
    QByteArray response;

    bool operator==(const WebResource&) const = default;

    QVariantMap propertyList() const;
    static WebResource fromPropertyList(const QVariantMap& plist);
};

// A page and everything it needs, in the published property-list form ("WebMainResource",
// "WebSubresources", "WebSubframeArchives"). The engine saves pages as MHTML; fromMhtml turns that into
// an archive and toMhtml turns an archive back into MHTML.
class WebArchive {
public:
    static inline const QString MainResourceKey = QStringLiteral("WebMainResource");
    static inline const QString SubresourcesKey = QStringLiteral("WebSubresources");
    static inline const QString SubframeArchivesKey = QStringLiteral("WebSubframeArchives");
    static inline const QString ResourceDataKey = QStringLiteral("WebResourceData");
    static inline const QString ResourceMIMETypeKey = QStringLiteral("WebResourceMIMEType");
    static inline const QString ResourceURLKey = QStringLiteral("WebResourceURL");
    static inline const QString ResourceTextEncodingNameKey = QStringLiteral("WebResourceTextEncodingName");
    static inline const QString ResourceFrameNameKey = QStringLiteral("WebResourceFrameName");
    static inline const QString ResourceResponseKey = QStringLiteral("WebResourceResponse");
    static inline const QString ErrorDomain = QStringLiteral("WebArchiveErrorDomain");
    // Archives are read whole; anything larger is refused.
    static constexpr qint64 MaximumSize = qint64(1) << 30;

    WebArchive() = default;
    explicit WebArchive(WebResource mainResource, QList<WebResource> subresources = {},
                        QList<WebArchive> subframeArchives = {});

    bool isValid() const { return !m_mainResource.url.isEmpty() || !m_mainResource.data.isEmpty(); }
    const WebResource& mainResource() const { return m_mainResource; }
    const QList<WebResource>& subresources() const { return m_subresources; }
    const QList<WebArchive>& subframeArchives() const { return m_subframeArchives; }

    QVariantMap propertyList() const;
    // An archive from a property-list dictionary; invalid when there is no main resource dictionary.
    static WebArchive fromPropertyList(const QVariantMap& plist);
    // The archive as a binary property list.
    QByteArray data() const;
    static WebArchive fromData(const QByteArray& data, Error* error = nullptr);
    static WebArchive fromFile(const QString& path, Error* error = nullptr);
    bool writeToFile(const QString& path, Error* error = nullptr) const;

    // MHTML as the engine writes it: the first part is the page, later HTML parts named by a Content-ID
    // are its frames (the references to "cid:" in the page point at them), the rest are subresources.
    static WebArchive fromMhtml(const QByteArray& mhtml, Error* error = nullptr);
    QByteArray toMhtml() const;

    // The resource stored for an absolute URL, searched in this archive and its frames; null when none.
    const WebResource* resourceForUrl(const QString& url) const;

    bool operator==(const WebArchive&) const = default;

private:
    WebResource m_mainResource;
    QList<WebResource> m_subresources;
    QList<WebArchive> m_subframeArchives;
};

} // namespace platform
