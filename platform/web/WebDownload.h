#pragma once

#include "platform/core/Error.h"
#include "platform/web/WebURLResponse.h"

#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

class WebDownload;

// What a download tells its delegate, in order: the response, the choice of a destination for the
// suggested file name (the delegate calls setDestination), the destination created, each arrival of
// data, redirects on the way, and the end or a failure.
class WebDownloadDelegate {
public:
    virtual ~WebDownloadDelegate() = default;
    virtual void didReceiveResponse(WebDownload* download, const WebURLResponse& response) {}
    virtual void decideDestinationWithSuggestedFilename(WebDownload* download, const QString& filename) {}
    virtual void didCreateDestination(WebDownload* download, const QString& path) {}
    virtual void didReceiveDataOfLength(WebDownload* download, qint64 length) {}
    // The address the download is about to be sent to; an empty answer stops it.
    virtual QUrl willSendRequest(WebDownload* download, const QUrl& url) { return url; }
    virtual void didFinish(WebDownload* download) {}
    virtual void didFail(WebDownload* download, const Error& error) {}
};

// A download of one http or https address into a file. The file is written beside its destination and
// put in place only when the download finished; a failed or cancelled download leaves nothing.
class WebDownload : public QObject {
    Q_OBJECT

public:
    static inline const QString ErrorDomain = QStringLiteral("NSURLErrorDomain");

    WebDownload(const QUrl& url, WebDownloadDelegate* delegate, QObject* parent = nullptr);
    ~WebDownload() override;

    QUrl url() const { return m_url; }
    // Starts the download; false when the address is not http or https (the delegate hears of it).
    bool start();
    void cancel();
    bool isFinished() const { return m_finished; }

    // Called by the delegate while it decides the destination.
    void setDestination(const QString& path, bool allowOverwrite);
    QString destination() const { return m_destination; }

    // Answers through a shared engine unless replaced (tests).
    static void setNetworkAccessManager(QNetworkAccessManager* manager);

private:
    void responseArrived();
    void dataArrived();
    void ended();
    void fail(const Error& error);

    QUrl m_url;
    WebDownloadDelegate* m_delegate;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    QString m_destination;
    bool m_allowOverwrite = false;
    bool m_responded = false;
    bool m_finished = false;
    bool m_cancelled = false;
};

} // namespace platform
