/*
 * Opens PDFs from a path or from memory and turns positions in their page text into selections.
 * Each load first closes what was open and resets the message, page sizes and password flag, so
 * that state describes the latest load. A load counts as good when Qt reports no trouble and there
 * is at least one page. The background load runs the same loadFile on a pool thread. Searching
 * fetches the text page by page and hands the index of a match to selection(), which adds its
 * bounds.
 */
#include "platform/pdf/PDFDocument.h"

#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPdfSelection>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace platform {

PDFDocument::PDFDocument(QObject* parent) : QPdfDocument(parent) {}

bool PDFDocument::loadFile(const QString& path, const QString& password)
{
    close();
    m_errorMessage.clear();
    m_pagePointSizes.clear();
    m_needsPassword = false;
    // The password has to be in place before load(), which uses it to open the file.
    setPassword(password);
    // Checked ahead of load() so that a missing file gets its own message; a directory fails here
    // too.
    if (!QFileInfo(path).isFile()) {
        m_errorMessage = localizedString(QStringLiteral("The file \"%1\" could not be found.")).arg(QFileInfo(path).fileName());
        return false;
    }
    const Error error = load(path);
    // A file that loads without error but has no pages falls through to the switch, where
    // Error::None shares the message for damaged files.
    if (error == Error::None && pageCount() > 0) {
        const int pages = pageCount();
        m_pagePointSizes.reserve(pages);
        for (int page = 0; page < pages; ++page)
            m_pagePointSizes.append(pagePointSize(page));
        return true;
    }
    switch (error) {
    case Error::IncorrectPassword:
        m_needsPassword = true;
        // Both texts keep their %1 until the file name is filled in below the switch.
        m_errorMessage = password.isEmpty()
                             ? localizedString(QStringLiteral("The document \"%1\" is locked with a password."))
                             : localizedString(QStringLiteral("The password for \"%1\" is not correct."));
        break;
    case Error::UnsupportedSecurityScheme:
        m_errorMessage = localizedString(QStringLiteral("The document \"%1\" uses an unsupported kind of encryption."));
        break;
    case Error::FileNotFound:
    case Error::InvalidFileFormat:
    case Error::DataNotYetAvailable:
    case Error::Unknown:
    case Error::None:
        m_errorMessage = localizedString(QStringLiteral("The document \"%1\" could not be opened: it is damaged or not a PDF."));
        break;
    }
    m_errorMessage = m_errorMessage.arg(QFileInfo(path).fileName());
    close();
    return false;
}

bool PDFDocument::loadData(const QByteArray& data)
{
    // The old document is closed before m_buffer is replaced, because it may still be reading from
    // that buffer.
    close();
    m_errorMessage.clear();
    m_pagePointSizes.clear();
    m_needsPassword = false;
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->setData(data);
    m_buffer->open(QIODevice::ReadOnly);
    load(m_buffer.get());
    if (status() == Status::Ready && pageCount() > 0) {
        const int pages = pageCount();
        m_pagePointSizes.reserve(pages);
        for (int page = 0; page < pages; ++page)
            m_pagePointSizes.append(pagePointSize(page));
        return true;
    }
    m_errorMessage = localizedString(QStringLiteral("The document could not be opened: it is damaged or not a PDF."));
    close();
    return false;
}

void PDFDocument::loadFileInBackground(const QString& path, const QObject* context,
                                       std::function<void(std::unique_ptr<PDFDocument> document)> done,
                                       const QString& password)
{
    Q_ASSERT(MainThread::isMainThread());
    // The guarded pointer turns null when context is destroyed. A null context counts as gone: the
    // document is loaded and then dropped.
    QPointer<QObject> receiver(const_cast<QObject*>(context));
    QThread* mainThread = QCoreApplication::instance()->thread();
    QThreadPool::globalInstance()->start([path, password, receiver, mainThread, done = std::move(done)] {
        // A closure holding a unique_ptr cannot be copied, so the document travels inside a
        // shared_ptr and is moved out once, for done.
        auto document = std::make_shared<std::unique_ptr<PDFDocument>>(std::make_unique<PDFDocument>());
        (*document)->loadFile(path, password);
        // Made here, so this thread may give it to the main thread, where it is used from now on.
        (*document)->moveToThread(mainThread);
        MainThread::performLater(
            [receiver, document, done] {
                if (receiver)
                    done(std::move(*document));
            },
            receiver.data());
    });
}

QString PDFDocument::pageText(int page) const
{
    return const_cast<PDFDocument*>(this)->getAllText(page).text();
}

PDFSelection PDFDocument::selection(int page, int start, int length, const QString& text) const
{
    // The same start and length index both the text passed in and Qt's page text, so text has to
    // be the unaltered pageText() of that page.
    PDFSelection found{page, start, length, text.mid(start, length), QRectF()};
    const QPdfSelection selection = const_cast<PDFDocument*>(this)->getSelectionAtIndex(page, start, length);
    found.bounds = selection.boundingRectangle();
    return found;
}

PDFSelection PDFDocument::selectionBetweenPoints(int page, const QPointF& start, const QPointF& end) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const QPdfSelection found = const_cast<PDFDocument*>(this)->getSelection(page, start, end);
    if (!found.isValid() || found.text().isEmpty())
        return {};
    // The length comes from the two indices: 12 and 17 give 5 characters.
    return PDFSelection{page, found.startIndex(), found.endIndex() - found.startIndex(), found.text(),
                        found.boundingRectangle()};
}

std::optional<PDFSelection> PDFDocument::findString(const QString& string, const PDFSelection& from, bool backwards) const
{
    if (string.isEmpty() || pageCount() <= 0)
        return std::nullopt;
    const int pages = pageCount();
    if (!backwards) {
        int page = from.isEmpty() ? 0 : from.page;
        // The search resumes behind the current match: one at 10 with length 3 continues at 13.
        // Later pages start at 0, and the search ends at the last page without wrapping.
        int start = from.isEmpty() ? 0 : from.start + from.length;
        for (; page < pages; ++page, start = 0) {
            const QString text = pageText(page);
            const int index = text.indexOf(string, start, Qt::CaseInsensitive);
            if (index >= 0)
                return selection(page, index, int(string.size()), text);
        }
        return std::nullopt;
    }
    int page = from.isEmpty() ? pages - 1 : from.page;
    bool fromEnd = from.isEmpty();
    for (; page >= 0; --page, fromEnd = true) {
        const QString text = pageText(page);
        const int before = fromEnd ? int(text.size()) : from.start - 1;
        // A match at the very start of its page gives -1, which lastIndexOf would take as the last
        // character and so search the page again from its end. The previous page is next instead.
        if (before < 0)
            continue;
        const int index = text.lastIndexOf(string, before, Qt::CaseInsensitive);
        if (index >= 0)
            return selection(page, index, int(string.size()), text);
    }
    return std::nullopt;
}

} // namespace platform
