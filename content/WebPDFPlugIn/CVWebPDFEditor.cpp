/*
 * Loads a placeholder's web page in an offscreen web view, prints it as one tall PDF page and
 * moves the item over to the resulting file. loadView builds the views and calls reload; the load
 * then reports back through the delegate methods, and didFinishLoad starts renderPDF, which calls
 * writePDFFromWeb. Failures end in handleWebViewError, which shows them in a second web view. A
 * main-frame document that cannot be shown as HTML is offered as a download instead, and its
 * placeholder goes to the trash. m_loadingFromWeb and m_rendering decide whether a finished load
 * may still be printed.
 */
#include "content/WebPDFPlugIn/CVWebPDFEditor.h"

#include "content/HTMLPlugIn/CVWebErrorPage.h"
#include "content/WebPDFPlugIn/CVWebPDFURLFile.h"
#include "model/CVFolder.h"
#include "model/CVTrashFolder.h"
#include "model/CVImportService.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/pdf/PDFDocumentInfo.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/panel/Alert.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebPreferences.h"
#include "platform/web/WebView.h"
#include "util/ApplicationExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QProgressBar>
#include <QSaveFile>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

using platform::localizedString;

namespace {

const QString MinWidthSettingKey = QStringLiteral("WebPDFMinWidth");
const QString MinHeightSettingKey = QStringLiteral("WebPDFMinHeight");
const QString PreferencesIdentifier = QStringLiteral("CorvalePDF");
// CSS pixels are 1/96 inch, PDF points 1/72: a page laid out w pixels wide prints w * 0.75 points wide.
constexpr double PointsPerPixel = 72.0 / 96.0;
// A page the printer still breaks is printed again this much taller, at most this often.
constexpr int MaximumPrintAttempts = 4;

// Returns 0 for data that cannot be read as a PDF, which callers treat as a failed print. The
// buffer is declared before the document so that it outlives it.
int pageCount(const QByteArray& pdf)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready ? document.pageCount() : 0;
}

} // namespace

CVWebPDFEditor::CVWebPDFEditor(CVItem* item, CVPlugIn* plugIn)
    : CVPlugInEditor(item, plugIn)
{
}

CVWebPDFEditor::~CVWebPDFEditor()
{
    // The delegates are detached before loading stops, since stopping can report back and would
    // then call into an editor already being destroyed.
    if (m_offscreenWebView) {
        m_offscreenWebView->setFrameLoadDelegate(nullptr);
        m_offscreenWebView->setPolicyDelegate(nullptr);
        m_offscreenWebView->stopLoading();
    }
}

// Asks the item's current filename each time instead of keeping a flag, so the answer follows the
// item when it moves to another file.
bool CVWebPDFEditor::isPlaceholder() const { return item() && CVWebPDFURLFile::isPlaceholderPath(item()->filename()); }

QWidget* CVWebPDFEditor::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(nibName());
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    m_contentBox = new QStackedWidget(root);
    column->addWidget(m_contentBox);

    m_loadingView = new QWidget(m_contentBox);
    m_loadingView->setObjectName(QStringLiteral("loadingView"));
    auto* loadingColumn = new QVBoxLayout(m_loadingView);
    loadingColumn->addStretch(1);
    auto* label = new QLabel(localizedString(QStringLiteral("Loading web page\u2026")), m_loadingView);
    label->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(label);
    auto* progress = new QProgressBar(m_loadingView);
    progress->setObjectName(QStringLiteral("loadingProgress"));
    // No range: the bar moves on its own until the page is in.
    progress->setRange(0, 0);
    progress->setMaximumWidth(240);
    loadingColumn->addWidget(progress, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_errorWebView = new platform::WebView(m_contentBox);
    m_errorWebView->setObjectName(QStringLiteral("errorWebView"));
    m_contentBox->addWidget(m_loadingView);
    m_contentBox->addWidget(m_errorWebView);

    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    double width = defaults.floatForKey(MinWidthSettingKey);
    double height = defaults.floatForKey(MinHeightSettingKey);
    // The settings give the default layout size; a placeholder may carry its own, which replaces
    // them. Until the page reports a title, its address stands in for one.
    if (isPlaceholder()) {
        const CVWebPDFURLFile placeholder = CVWebPDFURLFile::fromFile(item()->absoluteFilename());
        m_loadingFromWeb = true;
        m_originalURL = placeholder.URL();
        m_title = m_originalURL.toString(QUrl::FullyEncoded);
        if (placeholder.minWidth() >= 100)
            width = placeholder.minWidth();
        if (placeholder.minHeight() > 100)
            height = placeholder.minHeight();
    }

    // The page is laid out in a window of its own that never appears on screen, at the size asked for.
    m_offscreenWebViewContainer = std::make_unique<QWidget>();
    m_offscreenWebViewContainer->setObjectName(QStringLiteral("offscreenWebViewContainer"));
    m_offscreenWebViewContainer->setAttribute(Qt::WA_DontShowOnScreen);
    // Rounded to whole pixels and kept at 1 or more, so a setting of 0 still gives a valid window:
    // 1023.6 becomes 1024, and 0 becomes 1.
    m_offscreenWebViewContainer->setGeometry(0, 0, std::max(1, int(std::lround(width))), std::max(1, int(std::lround(height))));
    m_offscreenWebView = new platform::WebView(m_offscreenWebViewContainer.get());
    m_offscreenWebView->setObjectName(QStringLiteral("offscreenWebView"));
    m_offscreenWebView->setGeometry(m_offscreenWebViewContainer->rect());
    platform::WebPreferences* preferences = platform::WebPreferences::preferencesWithIdentifier(PreferencesIdentifier);
    preferences->setShouldPrintBackgrounds(true);
    preferences->setPlugInsEnabled(false);
    m_offscreenWebView->setPreferences(preferences);
    m_offscreenWebView->setMediaStyle(QStringLiteral("screen"));
    m_offscreenWebView->setFrameLoadDelegate(this);
    m_offscreenWebView->setPolicyDelegate(this);
    m_offscreenWebViewContainer->show();

    m_contentBox->setCurrentWidget(m_loadingView);
    // Comes last because reload needs the offscreen view with its delegates and the content box in
    // place; it can also fail at once and show the error view.
    if (isPlaceholder())
        reload(nullptr);
    return root;
}

// The size the page was first laid out in. writePDFFromWeb enlarges only the web view, so the
// container keeps the size asked for.
QSizeF CVWebPDFEditor::layoutSize() const
{
    return m_offscreenWebViewContainer ? QSizeF(m_offscreenWebViewContainer->size()) : QSizeF();
}

bool CVWebPDFEditor::isShowingError() const { return m_contentBox && m_contentBox->currentWidget() == m_errorWebView; }

bool CVWebPDFEditor::isShowingLoadingView() const
{
    return m_contentBox && m_contentBox->currentWidget() == m_loadingView;
}

// Does nothing once the item is no longer a placeholder, as there is then nothing to fetch.
void CVWebPDFEditor::reload(QObject*)
{
    if (!m_offscreenWebView || !isPlaceholder())
        return;
    // Set again on every attempt, because decidePolicyForMIMEType clears it when the address turns
    // out not to be a page.
    m_loadingFromWeb = true;
    if (m_contentBox)
        m_contentBox->setCurrentWidget(m_loadingView);
    // The page is fetched from the web: nothing but web addresses.
    const QString scheme = m_originalURL.scheme().toLower();
    if (m_originalURL.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        handleWebViewError(platform::Error::make(CVWebPDFEditorDomain, NotAWebPageError,
                                                 localizedString(QStringLiteral("URL is not a web page."))));
        return;
    }
    m_offscreenWebView->mainFrame()->loadRequest(m_originalURL);
}

void CVWebPDFEditor::didStartProvisionalLoad(platform::WebView* view, platform::WebFrame*)
{
    if (view == m_offscreenWebView && m_contentBox)
        m_contentBox->setCurrentWidget(m_loadingView);
}

void CVWebPDFEditor::didReceiveTitle(platform::WebView* view, const QString& title, platform::WebFrame* frame)
{
    // A page without a title keeps the address it was asked for.
    if (view == m_offscreenWebView && frame->isMainFrame() && !title.trimmed().isEmpty())
        setTitle(title);
}

void CVWebPDFEditor::didReceiveServerRedirect(platform::WebView* view, const QUrl& url, platform::WebFrame*)
{
    if (view == m_offscreenWebView && url.isValid())
        setOriginalURL(url);
}

// Only a main-frame failure counts; a subframe that fails to load does not keep the page from
// being printed.
void CVWebPDFEditor::didFailProvisionalLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame)
{
    if (view == m_offscreenWebView && frame->isMainFrame())
        handleWebViewError(error);
}

void CVWebPDFEditor::didFailLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame)
{
    if (view == m_offscreenWebView && frame->isMainFrame())
        handleWebViewError(error);
}

// Starts the printing once the main frame is in and the view has nothing left to load.
// m_loadingFromWeb keeps out a load that was given up, and m_rendering a finish reported while a
// print is still running.
void CVWebPDFEditor::didFinishLoad(platform::WebView* view, platform::WebFrame* frame)
{
    if (view != m_offscreenWebView || !frame->isMainFrame() || view->isLoading() || !isPlaceholder() || !m_loadingFromWeb
        || m_rendering)
        return;
    m_rendering = true;
    renderPDF();
    m_rendering = false;
}

// Framesets are refused before anything is printed. An exception becomes an ordinary error, so
// that it is shown like other failures and control returns to didFinishLoad, which clears
// m_rendering.
void CVWebPDFEditor::renderPDF()
{
    platform::Error error;
    try {
        if (m_offscreenWebView->mainFrame()->isFrameset()) {
            handleWebViewError(platform::Error::make(CVWebPDFEditorDomain, FramesetError,
                                                     localizedString(QStringLiteral("Saving pages with frames is not supported."))));
            return;
        }
        if (writePDFFromWeb(&error))
            return;
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString(QStringLiteral("Caught exception: %@"), QString::fromLocal8Bit(exception.what())));
        error = platform::Error::make(CVWebPDFEditorDomain, RenderingError, QString::fromLocal8Bit(exception.what()));
    }
    // The failing address travels with the error, under the key Cocoa uses for it.
    error.setUserInfoValue(QStringLiteral("NSErrorFailingURLStringKey"), m_originalURL.toString());
    handleWebViewError(error);
}

// Prints, writes, then switches the item, in that order: until changeOriginalFileTo succeeds the
// placeholder is still the item's file, and a failure on the way removes the PDF already written.
// What follows the switch only tidies up and cannot make the method fail.
bool CVWebPDFEditor::writePDFFromWeb(platform::Error* error)
{
    CVItem* current = item();
    platform::WebFrame* frame = m_offscreenWebView->mainFrame();
    const auto fail = [error](const QString& reason) {
        platform::setError(error, platform::Error::make(CVWebPDFEditorDomain, RenderingError, reason));
        return false;
    };

    // The whole page, at least as large as the view it was laid out in.
    QRectF bounds = frame->documentBounds();
    // A document of 800 by 3000 pixels in a 1024 by 768 view gives 1024 by 3000. Resizing the view
    // lays the page out again, so the height is measured once more; if it is now 3200, the print
    // area becomes 768 by 2400 points.
    bounds.setWidth(std::max(bounds.width(), double(m_offscreenWebView->width())));
    bounds.setHeight(std::max(bounds.height(), double(m_offscreenWebView->height())));
    m_offscreenWebView->resize(bounds.size().toSize());
    const QRectF laidOut = frame->documentBounds();
    bounds.setHeight(std::max(bounds.height(), laidOut.height()));
    QByteArray pdf;
    double height = bounds.height();
    for (int attempt = 0; attempt < MaximumPrintAttempts; ++attempt) {
        pdf = frame->dataWithPDFInsideRect(QRectF(0, 0, bounds.width() * PointsPerPixel, height * PointsPerPixel));
        const int pages = pageCount(pdf);
        // Stops at a single page, and also at 0, since printing unreadable data taller would not
        // help. A 3000 pixel page that comes out as 2 pages is tried again at 6000. If the last
        // attempt is still broken into several pages, that PDF is used.
        if (pages <= 1)
            break;
        // The printer broke the page after all (print styles may lay it out taller): once more, taller.
        height *= pages;
    }
    if (pdf.isEmpty() || pageCount(pdf) < 1)
        return fail(localizedString(QStringLiteral("The web page could not be printed.")));

    // Taken before the item moves, because afterwards absoluteFilename names the PDF and the
    // placeholder could not be found for removal.
    const QString currentPath = current->absoluteFilename();
    const QString directory = QFileInfo(currentPath).path();
    // The title is page content, so it is sanitized before it becomes a file name, and the
    // finished path must still lie inside the placeholder's folder. A title that leaves nothing
    // falls back to the item's filename.
    QString base = HSExtensions::stringSanitizedForFileName(m_title.trimmed());
    if (base.isEmpty())
        base = current->filename();
    const QString filename = HSExtensions::makeFilenameUniqueInDirectory(base + QStringLiteral(".pdf"), directory);
    const QString target = QDir(directory).filePath(filename);
    if (filename.isEmpty() || !HSExtensions::isPathInsideFolder(target, directory))
        return fail(localizedString(QStringLiteral("The PDF file could not be named.")));

    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no partial PDF at the target.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        return fail(platform::formatString(localizedString(QStringLiteral("The PDF file could not be written: %@")),
                                           file.errorString()));
    // Needs the committed file, since the info is written by path. The subject keeps the page's
    // address within the PDF itself.
    platform::PDFDocumentInfo info;
    info.creator = HSExtensions::applicationName();
    info.title = m_title;
    info.subject = m_originalURL.toString(QUrl::FullyEncoded);
    platform::Error infoError;
    if (!platform::writePDFDocumentInfo(target, info, &infoError)) {
        QFile::remove(target);
        platform::setError(error, infoError);
        return false;
    }

    platform::FileAttributes attributes;
    // Read before readFileAttributes refreshes the attributes further down, so the PDF takes over
    // the creation date already held for the item.
    const QDateTime created = fileAttributes().value(QStringLiteral("NSFileCreationDate")).toDateTime();
    if (created.isValid())
        attributes.creationDate = created;
    attributes.extensionHidden = true;
    platform::FileManager::defaultManager().setAttributes(attributes, target);

    // The item moves over to the PDF only now that it is written whole.
    platform::Error moveError;
    if (!current->changeOriginalFileTo(target, &moveError)) {
        QFile::remove(target);
        platform::setError(error, moveError);
        return false;
    }
    // The move may already have removed the placeholder, and the paths must differ or the PDF
    // itself would be deleted. A failed removal is only logged, because the item already uses the
    // PDF.
    if (QFileInfo::exists(currentPath) && currentPath != current->absoluteFilename()) {
        platform::Error removeError;
        if (!platform::FileManager::defaultManager().removeItem(currentPath, &removeError))
            util::logLine(platform::formatString(QStringLiteral("Error removing %@: %@"), currentPath, removeError.description()));
    }
    // The dictionary is fetched, changed and set back whole, so its other entries survive.
    QVariantMap userData = current->userDataDictionary();
    userData.insert(QStringLiteral("displayMode"), 1);
    userData.insert(QStringLiteral("scaleFactor"), 1.0);
    current->setUserDataDictionary(userData);
    current->setExtensionHidden(true);

    const QString address = m_originalURL.toString(QUrl::FullyEncoded);
    const QString comments = current->comments();
    if (!HSExtensions::containsString(comments, address)) {
        // Comments already there are kept, with the address after a blank line; empty comments get
        // the address alone. It is added in decoded form, for reading.
        QString added = comments;
        if (!added.isEmpty())
            added += QStringLiteral("\n\n");
        added += QUrl::fromPercentEncoding(address.toUtf8());
        current->setComments(added);
    }

    readFileAttributes();
    current->setFileAttributes(fileAttributes());
    if (platform::ManagedObjectContext* context = current->managedObjectContext()) {
        // Pending changes are processed first so that undo actions they register are cleared as
        // well. Undoing past this point would lead back to a placeholder that is gone.
        context->processPendingChanges();
        if (platform::UndoManager* undo = context->undoManager())
            undo->removeAllActions();
    }
    if (platform::UndoManager* undo = undoManager())
        undo->removeAllActions();
    setChangeCount(0);
    // Sent last, so observers find the item with its new file, comments and attributes in place.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVItemContentsDidChangeNotification, current);
    return true;
}

// Only the main document is judged; subframes pass whatever their type. For a main document that
// is not a page, clearing m_loadingFromWeb keeps didFinishLoad from printing, and the address is
// updated before the error and the download offer use it.
platform::WebPolicyDecision CVWebPDFEditor::decidePolicyForMIMEType(platform::WebView* view, const QString& mimeType,
                                                                    const QUrl& url, platform::WebFrame* frame)
{
    if (view != m_offscreenWebView || !frame->isMainFrame() || platform::WebView::canShowMIMETypeAsHTML(mimeType))
        return platform::WebPolicyDecision::Use;
    view->stopLoading();
    m_loadingFromWeb = false;
    if (url.isValid())
        setOriginalURL(url);
    handleWebViewError(platform::Error::make(CVWebPDFEditorDomain, NotAWebPageError,
                                             localizedString(QStringLiteral("URL is not a web page."))));
    // Asked after the error view is up, so the message is already behind the modal question.
    offerDownload();
    return platform::WebPolicyDecision::Ignore;
}

bool CVWebPDFEditor::askToDownload()
{
    platform::Alert alert;
    alert.setMessageText(localizedString(QStringLiteral("This URL cannot be saved as a PDF because it is not a web page.")));
    alert.setInformativeText(localizedString(QStringLiteral("You can choose to download the file instead.")));
    alert.addButtonWithTitle(localizedString(QStringLiteral("Download")));
    alert.addButtonWithTitle(localizedString(QStringLiteral("Cancel")));
    return alert.runModal() == platform::Alert::FirstButtonReturn;
}

// Needs an item in a library and does nothing otherwise. An item without a folder passes a null
// target to the download.
void CVWebPDFEditor::offerDownload()
{
    CVItem* current = item();
    CVLibrary* library = current ? CVLibrary::libraryInContext(current->managedObjectContext()) : nullptr;
    if (!current || !library)
        return;
    CVFolder* folder = current->folder();
    // A placeholder in the trash stays there, unasked.
    if (folder && folder->isTrashFolder())
        return;
    const QUrl url = m_originalURL;
    if (askToDownload()) {
        // The file itself, as a new item beside the placeholder's.
        CVGroup* target = folder ? static_cast<CVGroup*>(folder) : nullptr;
        if (!CVImportService::shared().downloadWebLink(url, target, CVImportService::WebPDF))
            util::logLine(platform::formatString(QStringLiteral("Unable to download %@"), url.toDisplayString()));
    }
    // Either way the placeholder has nothing left to show: it goes to the trash, from where it can come back.
    if (CVTrashFolder* trash = library->trashFolder())
        current->moveToFolder(trash, true);
}

// Cancelled and interrupted loads are ignored because the editor causes them itself:
// decidePolicyForMIMEType stops the load and answers Ignore, and the resulting errors would
// otherwise replace its "not a web page" message.
void CVWebPDFEditor::handleWebViewError(const platform::Error& error)
{
    if (error.code() == platform::WebErrorCancelled || error.code() == platform::WebErrorFrameLoadInterruptedByPolicyChange)
        return;
    if (!m_errorWebView)
        return;
    const QString description = error.localizedDescription();
    // Shown in a view of its own, so the delegate methods, which compare against the offscreen
    // view, do not take the error page for the page to print.
    m_errorWebView->mainFrame()->loadAlternateHTMLString(
        CVWebErrorPage::htmlForError(localizedString(QStringLiteral("An error occurred trying to load the web page.")),
                                     description),
        QUrl(), m_originalURL);
    if (m_contentBox)
        m_contentBox->setCurrentWidget(m_errorWebView);
}
