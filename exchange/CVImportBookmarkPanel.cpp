/*
 * Runs one bookmarks import at a time behind a sheet and shows how far it has come. Starting an
 * import resets the counters, opens the sheet and queues an operation with the panel as its
 * delegate. The operation calls back on the main thread while its own thread waits, and these
 * calls move the bar and change the texts. m_ended is false from the start of an import until
 * endSheet first runs, be it for Cancel, an error or the normal end. Whichever comes first settles
 * the return code, and later calls of endSheet for that import do nothing.
 */
#include "exchange/CVImportBookmarkPanel.h"

#include "exchange/CVImportBookmarksOperation.h"
#include "model/CVFolder.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/window/Window.h"
#include "util/LogLine.h"

using platform::formatString;
using platform::localizedString;

CVImportBookmarkPanel& CVImportBookmarkPanel::sharedPanel()
{
    // Made once and kept to the end of the process: its window must never outlive the application
    // object, as a static one would.
    static CVImportBookmarkPanel* const panel = new CVImportBookmarkPanel;
    return *panel;
}

CVImportBookmarkPanel::CVImportBookmarkPanel() : m_operationQueue(QStringLiteral("CVImportBookmarkPanel")) {}

CVImportBookmarkPanel::~CVImportBookmarkPanel()
{
    m_operationQueue.cancelAllOperations();
    m_operationQueue.waitUntilAllOperationsAreFinished();
}

// The labels start from the stored messages, so a text set before the window exists still appears
// in it. The panel refers to the controls through QPointers, which turn null once the controls are
// destroyed.
std::unique_ptr<platform::Window> CVImportBookmarkPanel::makeWindow()
{
    auto window = std::make_unique<platform::Window>(QRectF(0, 0, 440, 128), platform::Window::Titled);
    window->setTitle(localizedString(QStringLiteral("Import Bookmarks")));
    platform::View* content = window->contentView();
    m_titleField = platform::TextField::labelWithString(m_titleMessage);
    m_titleField->setFrame(QRectF(20, 94, 400, 18));
    content->addSubview(m_titleField);
    m_importProgress = new platform::ProgressIndicator(QRectF(20, 70, 400, 16));
    m_importProgress->setStyle(platform::ProgressIndicator::Style::Bar);
    content->addSubview(m_importProgress);
    m_informationField = platform::TextField::labelWithString(m_informationMessage);
    m_informationField->setFrame(QRectF(20, 46, 400, 18));
    content->addSubview(m_informationField);
    auto* cancelButton = new platform::Button(QRectF(338, 10, 82, 28));
    cancelButton->setTitle(localizedString(QStringLiteral("Cancel")));
    cancelButton->setKeyEquivalent(QStringLiteral("\x1b"));
    cancelButton->setTarget(this);
    cancelButton->setAction(QStringLiteral("cancelImport:"));
    content->addSubview(cancelButton);
    return window;
}

// Asks for the window first because m_importProgress stays null until makeWindow has run.
platform::ProgressIndicator* CVImportBookmarkPanel::importProgress()
{
    window();
    return m_importProgress;
}

// The text is kept in the member as well as in the label, so this works before there is a window.
// The key is the one registered in accessors().
void CVImportBookmarkPanel::setTitleMessage(const QString& text)
{
    changeValue(m_titleMessage, text, QStringLiteral("titleMessage"));
    if (m_titleField)
        m_titleField->setStringValue(text);
}

void CVImportBookmarkPanel::setInformationMessage(const QString& text)
{
    changeValue(m_informationMessage, text, QStringLiteral("informationMessage"));
    if (m_informationField)
        m_informationField->setStringValue(text);
}

// Looks the folder up by its ID on each call instead of keeping a pointer, so a folder deleted
// since the import gives null and not a dangling object.
CVFolder* CVImportBookmarkPanel::importedFolder() const
{
    platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
    auto* folder = context && !m_importedFolderID.isNull() ? dynamic_cast<CVFolder*>(context->existingObjectWithID(m_importedFolderID)) : nullptr;
    return folder && !folder->isDeleted() ? folder : nullptr;
}

void CVImportBookmarkPanel::showSheetToImportBookmarksFromFile(const QString& path, CVFolder* folder,
                                                               platform::Window* parentWindow, DidEndHandler didEnd)
{
    // The counters, texts and m_didEnd serve a single import, so a second request must not touch
    // them. Its handler gets 0 at once, and the running import goes on.
    if (!m_ended) {
        util::logLine(QStringLiteral("Bookmarks are being imported already; the new import is left out."));
        if (didEnd)
            didEnd(0);
        return;
    }
    platform::Window* sheet = window();
    m_ended = false;
    m_didEnd = std::move(didEnd);
    m_imported = 0;
    m_count = 0;
    m_skippedLinksCount = 0;
    // The bar has no scale until the file has been read and the number of bookmarks is known.
    m_importProgress->setIndeterminate(true);
    m_importProgress->startAnimation(nullptr);
    setTitleMessage(localizedString("Preparing to import bookmarks..."));
    setInformationMessage(QString());
    if (parentWindow) {
        parentWindow->beginSheet(sheet, [this](platform::Window*, qint64 code, const QVariant&) {
            // The handler is moved out and cleared before it is called, because it may start
            // another import, which stores its own handler in m_didEnd.
            DidEndHandler done = std::move(m_didEnd);
            m_didEnd = nullptr;
            if (done)
                done(code);
        });
    }
    // Making the operation also makes the receiving folder, so its ID is known here before the
    // import runs. When the folder could not be made the ID is null, and the operation reports
    // that as an error once it runs. The delegate is set before queueing so that it gets the very
    // first call.
    auto operation = CVImportBookmarksOperation::importBookmarksOperationForFile(path, folder);
    m_importedFolderID = operation->bookmarksFolderID();
    operation->setDelegate(this);
    m_operationQueue.addOperation(operation);
}

// Closes the sheet without waiting for the operation to stop. A running operation notices the
// cancel at its next check; what it has imported by then stays in the library.
void CVImportBookmarkPanel::cancelImport(QObject*)
{
    m_operationQueue.cancelAllOperations();
    endSheet(0);
}

void CVImportBookmarkPanel::endSheet(qint64 returnCode)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_importProgress)
        m_importProgress->stopAnimation(nullptr);
    platform::Window* sheet = window();
    sheet->orderOut(nullptr);
    // With a parent, the code reaches m_didEnd through the handler given to beginSheet. Without
    // one nothing else would call it, so that is done below.
    if (platform::Window* parent = sheet->sheetParent()) {
        parent->endSheet(sheet, returnCode);
        return;
    }
    DidEndHandler done = std::move(m_didEnd);
    m_didEnd = nullptr;
    if (done)
        done(returnCode);
}

void CVImportBookmarkPanel::showProgressText()
{
    setInformationMessage(formatString(localizedString("%1$ld of %2$ld bookmarks imported..."), m_imported, m_count));
}

void CVImportBookmarkPanel::importBookmarksOperationWillStart(CVImportBookmarksOperation*)
{
    setTitleMessage(localizedString("Reading bookmarks file..."));
}

void CVImportBookmarkPanel::importBookmarksOperationWillImportBookmarks(CVImportBookmarksOperation* operation, quint64 count)
{
    m_count = count;
    m_skippedLinksCount = operation->skippedLinksCount();
    if (m_skippedLinksCount > 0)
        util::logLine(formatString(QStringLiteral("Bookmark import: %@ links that are not web addresses were left out"),
                                   qulonglong(m_skippedLinksCount)));
    platform::ProgressIndicator* progress = importProgress();
    progress->stopAnimation(nullptr);
    progress->setIndeterminate(false);
    progress->setMinValue(0);
    progress->setMaxValue(double(count));
    progress->setDoubleValue(0);
    setTitleMessage(localizedString("Importing bookmarks..."));
    showProgressText();
}

// The third bookmark of 40 sets the bar to 3 on its scale of 0 to 40 and the text to "3 of 40".
void CVImportBookmarkPanel::importBookmarksOperationDidImportBookmark(CVImportBookmarksOperation*, CVItem*)
{
    ++m_imported;
    importProgress()->setDoubleValue(double(m_imported));
    showProgressText();
}

// The operation waits until the alert is dismissed. It then still tells its end, but the 1 passed
// there has no effect, as the sheet has already ended with 0.
void CVImportBookmarkPanel::importBookmarksOperationDidEncounterError(CVImportBookmarksOperation*, const platform::Error& error)
{
    platform::Alert alert;
    alert.setMessageText(localizedString("An error occurred importing the bookmarks."));
    alert.setInformativeText(error.localizedDescription());
    alert.addButtonWithTitle(localizedString("OK"));
    alert.runModal();
    endSheet(0);
}

// Also comes after an error or a cancel during the run, so the save keeps the bookmarks imported
// up to that point.
void CVImportBookmarkPanel::importBookmarksOperationDidEnd(CVImportBookmarksOperation*)
{
    CVLibraryManager::sharedManager().saveLibrary();
    endSheet(1);
}

const platform::KeyValueAccessors* CVImportBookmarkPanel::accessors() const
{
    static const platform::Accessors<CVImportBookmarkPanel> table =
        platform::Accessors<CVImportBookmarkPanel>(WindowController::accessors())
            .property("titleMessage", &CVImportBookmarkPanel::titleMessage, &CVImportBookmarkPanel::setTitleMessage)
            .property("informationMessage", &CVImportBookmarkPanel::informationMessage,
                      &CVImportBookmarkPanel::setInformationMessage);
    return &table;
}
