/*
 * Runs one library import at a time behind a progress sheet. A store file first goes through an
 * export operation, whose end builds the import from the gathered list, while a property list file
 * is read here and imported directly. Both routes start in beginSheet, which resets the failure
 * flags, and finish in endSheet, which hands over the return code once. In between, the operations
 * call back as delegates to update the messages and the bar. m_running points weakly at the
 * operation in charge, so cancelImport can tell whether a callback is still to come or the sheet
 * has to be closed at once.
 */
#include "exchange/CVLibraryImportPanel.h"

#include "content/EncryptedItemPlugIn/CVEncryptionPasswordPanel.h"
#include "exchange/CVDownloadService.h"
#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVProgressSheetWindow.h"
#include "exchange/CVLibraryExportOperation.h"
#include "exchange/CVLibraryImportOperation.h"
#include "exchange/CVSyncOperationSource.h"
#include "model/CVSyncService.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/PropertyList.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/window/Window.h"
#include "util/LogLine.h"

#include <QDir>
#include <QFileInfo>

using platform::formatString;
using platform::localizedString;

namespace {
// A library property list larger than this is no list of records a library could hold.
constexpr qint64 MaximumLibraryPropertyListSize = qint64(512) * 1024 * 1024;
} // namespace

CVLibraryImportPanel& CVLibraryImportPanel::sharedImportPanel()
{
    // Made once and kept to the end of the process: its window must never outlive the application object.
    static CVLibraryImportPanel* const panel = new CVLibraryImportPanel;
    return *panel;
}

CVLibraryImportPanel::CVLibraryImportPanel() : m_operationQueue(QStringLiteral("CVLibraryImportPanel"))
{
    // The default way to ask, replaceable through setPasswordProvider. An empty optional stands
    // for a cancelled panel, so it must stay distinct from a password the user did enter.
    m_passwordProvider = [] {
        CVEncryptionPasswordPanel panel;
        if (!panel.showPanelForRequestType(CVEncryptionPasswordPanel::EncryptItems, QString()))
            return std::optional<QString>();
        return std::optional<QString>(panel.password());
    };
}

CVLibraryImportPanel::~CVLibraryImportPanel()
{
    // The operations were given this panel as their delegate, so they have to be finished before
    // its members go.
    m_operationQueue.cancelAllOperations();
    m_operationQueue.waitUntilAllOperationsAreFinished();
}

std::unique_ptr<platform::Window> CVLibraryImportPanel::makeWindow()
{
    // The window starts with the messages held at that moment, so text set before it exists is not
    // lost. The controls are kept as QPointers, which turn null if the window takes them with it.
    CVProgressSheetWindow::Parts parts;
    auto window = CVProgressSheetWindow::make(localizedString(QStringLiteral("Import Library")), m_titleMessage, m_informationMessage,
                                              this, QStringLiteral("cancelImport:"), &parts);
    m_titleField = parts.titleField;
    m_importProgress = parts.progress;
    m_informationField = parts.informationField;
    return window;
}

platform::ProgressIndicator* CVLibraryImportPanel::importProgress()
{
    // Called for its effect: building the window is what fills m_importProgress.
    window();
    return m_importProgress;
}

void CVLibraryImportPanel::setTitleMessage(const QString& text)
{
    // The value is stored under the same key as in accessors(), and the field is updated only once
    // the window has been built.
    changeValue(m_titleMessage, text, QStringLiteral("titleMessage"));
    if (m_titleField)
        m_titleField->setStringValue(text);
}

void CVLibraryImportPanel::setInformationMessage(const QString& text)
{
    changeValue(m_informationMessage, text, QStringLiteral("informationMessage"));
    if (m_informationField)
        m_informationField->setStringValue(text);
}

// Returns false while an earlier import has not ended. The rejected caller's handler is then
// called straight away with 0, and the running import keeps its own handler and flags.
bool CVLibraryImportPanel::beginSheet(platform::Window* window, const QString& path, DidEndHandler didEnd)
{
    if (!m_ended) {
        util::logLine(QStringLiteral("A library is being imported already; the new import is left out."));
        if (didEnd)
            didEnd(0);
        return false;
    }
    // The window comes first because making it sets m_importProgress, which is used without a test
    // just below.
    platform::Window* sheet = this->window();
    m_ended = false;
    m_exportFailed = false;
    m_importFailed = false;
    m_didEnd = std::move(didEnd);
    m_importProgress->setIndeterminate(true);
    m_importProgress->startAnimation(nullptr);
    setTitleMessage(localizedString("Preparing to import..."));
    setInformationMessage(QString());
    if (window) {
        // The handler is moved out and the member cleared before the call, so a handler that
        // starts the next import can store a new one without losing it.
        window->beginSheet(sheet, [this](platform::Window*, qint64 code, const QVariant&) {
            DidEndHandler done = std::move(m_didEnd);
            m_didEnd = nullptr;
            if (done)
                done(code);
        });
    }
    // The library is named after the folder that holds the file: "/data/Books/store.cvlibrary"
    // gives "Books".
    m_libraryName = QFileInfo(QFileInfo(path).absolutePath()).fileName();
    return true;
}

// Dependencies are set before the operation enters the queue, since it could start as soon as it
// is added.
void CVLibraryImportPanel::addImportOperation(const std::shared_ptr<CVLibraryImportOperation>& operation,
                                              const std::shared_ptr<platform::Operation>& after)
{
    if (after)
        operation->addDependency(after);
    // An import never runs beside a sync under way, a copy job or a download.
    if (const auto* source = dynamic_cast<const CVSyncOperationSource*>(&CVSyncService::shared())) {
        if (std::shared_ptr<platform::Operation> sync = source->currentOperation(); sync && !sync->isFinished())
            operation->addDependency(sync);
    }
    if (std::shared_ptr<platform::Operation> copy = CVFileCopyManager::sharedManager().dependencyForSyncOperation())
        operation->addDependency(copy);
    if (CVDownloadService* downloads = CVDownloadService::shared()) {
        if (std::shared_ptr<platform::Operation> download = downloads->dependencyForImportOperation())
            operation->addDependency(download);
    }
    // From here on cancelImport judges by this operation and no longer by the export before it.
    m_running = operation;
    m_operationQueue.addOperation(operation);
}

void CVLibraryImportPanel::showSheetOnWindowToImportCorvaleLibraryAtPath(platform::Window* window, const QString& path, DidEndHandler didEnd)
{
    if (!beginSheet(window, path, std::move(didEnd)))
        return;
    // The export gets no dependencies here; the waiting for sync, copies and downloads applies to
    // the import that libraryExportOperationDidEnd queues afterwards.
    auto operation = CVLibraryExportOperation::libraryExportOperationWithName(m_libraryName, path, this);
    m_running = operation;
    m_operationQueue.addOperation(operation);
}

void CVLibraryImportPanel::showSheetOnWindowToImportXMLLibraryAtPath(platform::Window* window, const QString& path, DidEndHandler didEnd)
{
    if (!beginSheet(window, path, std::move(didEnd)))
        return;
    // An unreadable file is an empty list.
    QVariantMap list;
    QFile file(path);
    // The size is tested before reading, so a file above 512 MiB (536,870,912 bytes) is not loaded
    // and also leaves the list empty. The import is queued even then, so the sheet ends by the
    // usual callbacks.
    if (file.open(QIODevice::ReadOnly) && file.size() <= MaximumLibraryPropertyListSize)
        list = platform::PropertyList::fromData(file.readAll()).toMap();
    auto operation = CVLibraryImportOperation::libraryImportOperationWithName(m_libraryName, list, this);
    operation->setSourceFolder(QFileInfo(path).absolutePath());
    operation->setPropertyListPath(QFileInfo(path).absoluteFilePath());
    addImportOperation(operation, nullptr);
}

void CVLibraryImportPanel::cancelImport(QObject*)
{
    m_operationQueue.cancelAllOperations();
    setTitleMessage(localizedString("Cancelling..."));
    setInformationMessage(QString());
    // An operation still waiting for its turn never runs and so never reports: the sheet ends here.
    std::shared_ptr<platform::Operation> running = m_running.lock();
    auto* import = dynamic_cast<CVLibraryImportOperation*>(running.get());
    // The sheet is closed here when the operation is gone, when an import has not begun, or when
    // an export is neither executing nor finished. Otherwise the operation's own cancel or end
    // callback closes it, after the operation has stopped working.
    if (!running || (import && !import->hasBegun()) || (!import && !running->isExecuting() && !running->isFinished()))
        endSheet(0);
}

void CVLibraryImportPanel::endSheet(qint64 returnCode)
{
    // The first call decides the return code; a callback arriving after a cancel has already
    // closed the sheet changes nothing. m_ended is set before the handler runs, so the handler may
    // begin another import.
    if (m_ended)
        return;
    m_ended = true;
    if (m_importProgress)
        m_importProgress->stopAnimation(nullptr);
    platform::Window* sheet = window();
    sheet->orderOut(nullptr);
    // On a parent window the closure given in beginSheet calls the handler. Without a parent
    // nothing else would, so it is called directly below.
    if (platform::Window* parent = sheet->sheetParent()) {
        parent->endSheet(sheet, returnCode);
        return;
    }
    DidEndHandler done = std::move(m_didEnd);
    m_didEnd = nullptr;
    if (done)
        done(returnCode);
}

void CVLibraryImportPanel::showError(const platform::Error& error)
{
    platform::Alert alert;
    alert.setMessageText(localizedString("An error occurred while importing the library."));
    alert.setInformativeText(error.localizedDescription().isEmpty() ? localizedString("An unknown error occurred.")
                                                                    : error.localizedDescription());
    alert.addButtonWithTitle(localizedString("Cancel"));
    // The alert is modal, and an import reporting an error waits for this call, so it goes no
    // further until the user answers.
    alert.runModal();
}

void CVLibraryImportPanel::libraryExportOperationDidStart(CVLibraryExportOperation*)
{
    setTitleMessage(formatString(localizedString("Importing \"%@\""), m_libraryName));
    setInformationMessage(localizedString("Getting the records to import."));
}

void CVLibraryImportPanel::libraryExportOperationDidEncounterError(CVLibraryExportOperation*, const platform::Error& error)
{
    // The sheet stays open here; the flag makes libraryExportOperationDidEnd close it with 0
    // instead of queuing an import.
    m_exportFailed = true;
    showError(error);
}

void CVLibraryImportPanel::libraryExportOperationDidCancel(CVLibraryExportOperation*)
{
    endSheet(0);
}

void CVLibraryImportPanel::libraryExportOperationDidEnd(CVLibraryExportOperation* operation)
{
    // A library that could not be read in whole is not imported in part: the user was told why.
    if (operation->isCancelled() || m_exportFailed) {
        endSheet(0);
        return;
    }
    auto import = CVLibraryImportOperation::libraryImportOperationWithName(m_libraryName, operation->libraryPropertyList(), this);
    import->setSourceFolder(QFileInfo(operation->libraryPath()).absolutePath());
    // The export is still in m_running at this point and must be fetched before addImportOperation
    // replaces it. Depending on it keeps the import from starting until the export, which is
    // making this call, has finished.
    std::shared_ptr<platform::Operation> after = m_running.lock();
    addImportOperation(import, after);
}

void CVLibraryImportPanel::libraryImportOperationDidStart(CVLibraryImportOperation*)
{
    setTitleMessage(formatString(localizedString("Importing \"%@\" Library"), m_libraryName));
    setInformationMessage(QString());
}

void CVLibraryImportPanel::libraryImportOperationWillImportRecordsOfType(CVLibraryImportOperation*, const QString& type)
{
    platform::ProgressIndicator* progress = importProgress();
    // The number of records is not known yet, so the bar runs without a range until
    // libraryImportOperationWillImportRecords gives the count.
    progress->setIndeterminate(true);
    progress->startAnimation(nullptr);
    setInformationMessage(formatString(localizedString("Importing %@"), type));
}

void CVLibraryImportPanel::libraryImportOperationWillImportRecords(CVLibraryImportOperation*, quint64 count, const QString& type)
{
    platform::ProgressIndicator* progress = importProgress();
    setInformationMessage(formatString(localizedString("Importing %@"), type));
    progress->stopAnimation(nullptr);
    progress->setIndeterminate(false);
    progress->setMinValue(0);
    // With the range running from 0 to count, a step of 1 per imported record fills the bar
    // exactly.
    progress->setMaxValue(double(count));
    progress->setDoubleValue(0);
}

void CVLibraryImportPanel::libraryImportOperationDidImportRecord(CVLibraryImportOperation*)
{
    platform::ProgressIndicator* progress = importProgress();
    // The bar itself is the counter: at 2 of 10 the next record makes it "3 of 10 items imported".
    // Its values are doubles, hence the format without decimals. Without a range there is no total
    // to show, so the message stays.
    progress->setDoubleValue(progress->doubleValue() + 1);
    if (!progress->isIndeterminate())
        setInformationMessage(formatString(localizedString("%1$.0lf of %2$.0lf items imported"), progress->doubleValue(), progress->maxValue()));
}

std::optional<QString> CVLibraryImportPanel::libraryImportOperationNeedsEncryptionPassword(CVLibraryImportOperation*)
{
    return m_passwordProvider ? m_passwordProvider() : std::nullopt;
}

void CVLibraryImportPanel::libraryImportOperationDidEncounterError(CVLibraryImportOperation*, const platform::Error& error)
{
    // Set before the alert and read by libraryImportOperationDidEnd, which then ends the sheet
    // with 0.
    m_importFailed = true;
    showError(error);
}

void CVLibraryImportPanel::libraryImportOperationDidCancel(CVLibraryImportOperation*)
{
    endSheet(0);
}

void CVLibraryImportPanel::libraryImportOperationDidEnd(CVLibraryImportOperation*)
{
    // A failed import was undone: nothing of it is there to report as done.
    endSheet(m_importFailed ? 0 : 1);
}

const platform::KeyValueAccessors* CVLibraryImportPanel::accessors() const
{
    // Built once, on top of the base class's table. The setters are registered too, so a value set
    // by key also reaches the text field.
    static const platform::Accessors<CVLibraryImportPanel> table =
        platform::Accessors<CVLibraryImportPanel>(WindowController::accessors())
            .property("titleMessage", &CVLibraryImportPanel::titleMessage, &CVLibraryImportPanel::setTitleMessage)
            .property("informationMessage", &CVLibraryImportPanel::informationMessage, &CVLibraryImportPanel::setInformationMessage);
    return &table;
}
