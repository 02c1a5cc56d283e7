#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

class QMimeData;

namespace platform {

class FilePromiseProvider;
class PasteboardOwner;

// A named store of typed data for copy and paste, drags and the find text. Types are declared first
// (with an owner that may provide their data lazily), then written; reading a lazily declared type asks
// the owner. The general pasteboard is the desktop clipboard: what it declares is offered to every
// program as MIME data, and what another program copies reads back through the MIME table
// (PasteboardTypes). The drag and find pasteboards, and pasteboards with other names, live in the
// program. Main thread only.
class Pasteboard {
public:
    static inline const QString GeneralPboard = QStringLiteral("Apple CFPasteboard general");
    static inline const QString DragPboard = QStringLiteral("Apple CFPasteboard drag");
    static inline const QString FindPboard = QStringLiteral("Apple CFPasteboard find");

    static Pasteboard& generalPasteboard();
    static Pasteboard& pasteboardWithName(const QString& name);
    static std::unique_ptr<Pasteboard> pasteboardWithUniqueName();

    explicit Pasteboard(const QString& name);
    ~Pasteboard();
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    QString name() const { return m_name; }
    bool isGeneral() const { return m_name == GeneralPboard; }
    qint64 changeCount() const;

    // Replaces the contents by types (in order of preference); answers the new change count.
    qint64 declareTypes(const QStringList& types, PasteboardOwner* owner);
    qint64 addTypes(const QStringList& types, PasteboardOwner* owner);
    qint64 clearContents();
    QStringList types() const;
    // The first of types the pasteboard holds, or an empty string.
    QString availableTypeFromArray(const QStringList& types) const;

    // Writing needs the type declared; false otherwise.
    bool setData(const QByteArray& data, const QString& type);
    bool setString(const QString& string, const QString& type);
    bool setPropertyList(const QVariant& propertyList, const QString& type);
    QByteArray dataForType(const QString& type) const;
    QString stringForType(const QString& type) const;
    QVariant propertyListForType(const QString& type) const;

    // The URL type (a property list of the URL's text and an empty base, as other programs expect).
    bool setUrl(const QUrl& url);
    // The URL on the pasteboard: the URL type, else "public.url", else a string that is an http(s) URL.
    QUrl url() const;
    // The file-names type: a property list of absolute paths.
    bool setFileNames(const QStringList& paths);
    QStringList fileNames() const;

    // Promised files: the provider writes them when the promise is taken up (FilePromise).
    void setFilePromiseProvider(FilePromiseProvider* provider) { m_promiseProvider = provider; }
    FilePromiseProvider* filePromiseProvider() const { return m_promiseProvider; }
    // Files another program staged for a promise it made (read from its text/uri-list).
    QList<QUrl> promisedFileUrls() const;

    // MIME data offering every type (lazily: data is taken from this pasteboard when asked for), with
    // the extra forms other programs read. The caller owns it; the pasteboard must outlive it.
    QMimeData* createMimeData() const;
    // Replaces the contents with what mime offers; there is no owner afterwards.
    void readMimeData(const QMimeData& mime);
    // The MIME formats the pasteboard offers and the data of one of them.
    QStringList mimeFormats() const;
    QByteArray dataForMimeType(const QString& mimeType) const;

    // Asks owner for its pending types now and forgets it (an owner about to go away).
    void releaseOwner(PasteboardOwner* owner);

private:
    class MimeData;
    friend class MimeData;

    void syncFromClipboard() const;
    void publishToClipboard();
    void changeOwner(PasteboardOwner* owner);
    QList<QUrl> stagePromisedFiles() const;

    QString m_name;
    mutable qint64 m_changeCount = 0;
    mutable QStringList m_types;
    mutable QHash<QString, QByteArray> m_data;
    mutable PasteboardOwner* m_owner = nullptr;
    mutable QList<QUrl> m_promisedFileUrls;
    FilePromiseProvider* m_promiseProvider = nullptr;
    // The clipboard contents last read or written, so a change by another program is noticed.
    mutable const QMimeData* m_clipboardSeen = nullptr;
    mutable bool m_providing = false;
};

} // namespace platform
