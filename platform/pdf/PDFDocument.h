#pragma once

#include <QBuffer>
#include <QPdfDocument>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// A stretch of a document's text on one page: what find selects and the viewer scrolls to.
struct PDFSelection {
    int page = -1;
    int start = 0;
    int length = 0;
    QString text;
    // The bounds of the text on its page, in points.
    QRectF bounds;

    bool isEmpty() const { return page < 0 || length <= 0; }
    bool operator==(const PDFSelection&) const = default;
};

// A PDF document: a Qt Pdf document that tells why a file did not open and finds text over its pages.
//
// Every page's size is measured while loading; text is found case-insensitively, forwards or backwards from a
// PDFSelection. loadFileInBackground loads on a worker thread: the document moves to the main thread and
// reaches the caller only while its context lives.
class PDFDocument : public QPdfDocument {
    Q_OBJECT

public:
    explicit PDFDocument(QObject* parent = nullptr);

    // Opens the file at path, unlocking it with password when it is encrypted; false with errorMessage()
    // set when it is missing, damaged, not a PDF or locked by a password it was not given.
    bool loadFile(const QString& path, const QString& password = QString());
    // Opens a document held in memory (kept by the document while it is open).
    bool loadData(const QByteArray& data);
    // The last load failed for want of the right password.
    bool needsPassword() const { return m_needsPassword; }
    // Why the last load failed, for the user; empty after a good load.
    QString errorMessage() const { return m_errorMessage; }
    bool isLoaded() const { return status() == Status::Ready && pageCount() > 0; }
    // Every page's size in points, read once while loading (a long document takes a while to measure,
    // which is better done on the loading thread than where the pages are laid out).
    QVector<QSizeF> pagePointSizes() const { return m_pagePointSizes; }

    // Opens the file at path on a worker thread, so a large or damaged file never holds the main thread,
    // and hands the document (loaded or not, with its errorMessage(), now living on the main thread) to
    // done at a later pass of the main event loop. Nothing is called when context went away meanwhile.
    // Main thread.
    static void loadFileInBackground(const QString& path, const QObject* context,
                                     std::function<void(std::unique_ptr<PDFDocument> document)> done,
                                     const QString& password = QString());

    // The first case-insensitive occurrence of string after from (or before it, searching backwards);
    // an empty from searches from the start (or the end). Nothing when string does not occur there.
    std::optional<PDFSelection> findString(const QString& string, const PDFSelection& from = {},
                                           bool backwards = false) const;

    // The text of page between two points (in points from the page's top left), as a selection; empty
    // when no text lies between them.
    PDFSelection selectionBetweenPoints(int page, const QPointF& start, const QPointF& end) const;

private:
    QString pageText(int page) const;
    PDFSelection selection(int page, int start, int length, const QString& text) const;

    std::unique_ptr<QBuffer> m_buffer;
    QString m_errorMessage;
    QVector<QSizeF> m_pagePointSizes;
    bool m_needsPassword = false;
};

} // namespace platform
