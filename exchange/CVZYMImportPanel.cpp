/*
 * Takes one import from choosing the catalogue to closing the sheet. A chosen path becomes an
 * operation on the panel's queue; the operation then calls back on the main thread, and each
 * callback changes the title, the count line or the bar. The paths out, whether error, cancel or
 * finish, meet in endSheet, which hands the result code to the caller's handler. The flag m_ended
 * ties these steps together: it is cleared when an import starts, set when its sheet ends, and a
 * second import is refused in between.
 */
#include "exchange/CVZYMImportPanel.h"

#include "exchange/CVDownloadService.h"
#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVProgressSheetWindow.h"
#include "exchange/CVSyncOperationSource.h"
#include "exchange/CVZYMImportOperation.h"
#include "exchange/ZYMLibrary.h"
#include "model/CVSyncService.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/OpenPanel.h"
#include "platform/ui/window/Window.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>

using platform::formatString;
using platform::localizedString;

CVZYMImportPanel& CVZYMImportPanel::sharedImportPanel()
{
    // Made once and kept to the end of the process: its window must never outlive the application
    // object, as a static one would.
    static CVZYMImportPanel* const panel = new CVZYMImportPanel;
    return *panel;
}

CVZYMImportPanel::CVZYMImportPanel() : m_operationQueue(QStringLiteral("CVZYMImportPanel")) {}

CVZYMImportPanel::~CVZYMImportPanel()
{
    // The operation calls back through a bare delegate pointer to this panel, so it must have
    // finished before the members are destroyed. Cancelling first shortens the wait.
    m_operationQueue.cancelAllOperations();
    m_operationQueue.waitUntilAllOperationsAreFinished();
}

std::unique_ptr<platform::Window> CVZYMImportPanel::makeWindow()
{
    // The current messages go in so that text set before the window existed still shows. The
    // action string must match the invokable cancelImport. The three parts are kept as guarded
    // pointers, which turn null if the window is destroyed.
    CVProgressSheetWindow::Parts parts;
    auto window = CVProgressSheetWindow::make(localizedString(QStringLiteral("Import ZYM Library")), m_titleMessage, m_informationMessage,
                                              this, QStringLiteral("cancelImport:"), &parts);
    m_titleField = parts.titleField;
    m_importProgress = parts.progress;
    m_informationField = parts.informationField;
    return window;
}

platform::ProgressIndicator* CVZYMImportPanel::importProgress()
{
    // Asking for the window has it built by makeWindow, which fills in m_importProgress; without
    // this call the pointer could still be null.
    window();
    return m_importProgress;
}

void CVZYMImportPanel::setTitleMessage(const QString& text)
{
    // The key passed to changeValue must stay the same as the one in accessors(). The text is
    // stored even while there is no field yet, and makeWindow picks it up later.
    changeValue(m_titleMessage, text, QStringLiteral("titleMessage"));
    if (m_titleField)
        m_titleField->setStringValue(text);
}

void CVZYMImportPanel::setInformationMessage(const QString& text)
{
    changeValue(m_informationMessage, text, QStringLiteral("informationMessage"));
    if (m_informationField)
        m_informationField->setStringValue(text);
}

bool CVZYMImportPanel::panelShouldEnableURL(platform::SavePanel*, const QUrl& url)
{
    // Folders stay enabled so that the user can walk into them, although the panel does not let a
    // folder itself be chosen.
    const QFileInfo info(url.toLocalFile());
    return info.isDir() || info.fileName() == ZYMLibrary::CVZYMLibraryFilename;
}

void CVZYMImportPanel::showImportSheetOnWindow(platform::Window* window)
{
    m_parentWindow = window;
    auto* panel = new platform::OpenPanel;
    panel->setParent(this);
    panel->setMessage(localizedString("Choose the ZYM Library to import:"));
    panel->setPrompt(localizedString("Import"));
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setDelegate(this);
    panel->setDirectoryURL(QUrl::fromLocalFile(QDir::home().filePath(QStringLiteral("Library/ZYM Files"))));
    panel->setNameFieldStringValue(ZYMLibrary::CVZYMLibraryFilename);
    panel->beginSheetModalForWindow(window, [this, panel](qint64 result) {
        // The URLs are copied out before the panel is let go. Its deletion is deferred because the
        // panel is still calling this handler.
        const QList<QUrl> urls = panel->URLs();
        panel->deleteLater();
        if (result != platform::SavePanel::OKButton || urls.isEmpty() || !urls.first().isLocalFile())
            return;
        const QString path = urls.first().toLocalFile();
        // Only the catalogue itself is imported, whatever the panel let through.
        if (QFileInfo(path).fileName() != ZYMLibrary::CVZYMLibraryFilename || !QFileInfo(path).isFile()) {
            platform::Alert alert;
            alert.setMessageText(localizedString("An error occurred importing the ZYM library."));
            alert.setInformativeText(localizedString("ZYM library file could not be opened."));
            alert.addButtonWithTitle(localizedString("OK"));
            alert.runModal();
            return;
        }
        // m_parentWindow is a guarded pointer: if the window was closed while the open panel was
        // up, it is null here and the import runs without a sheet.
        showImportSheetOnWindow(m_parentWindow, path, nullptr);
    });
}

void CVZYMImportPanel::showImportSheetOnWindow(platform::Window* window, const QString& path, DidEndHandler didEnd)
{
    // A refused call answers its own handler with 0 and leaves the handler, messages and bar of
    // the running import untouched.
    if (!m_ended) {
        util::logLine(QStringLiteral("A ZYM library is being imported already; the new import is left out."));
        if (didEnd)
            didEnd(0);
        return;
    }
    // The window has to be asked for first, since building it sets the progress indicator that is
    // used unchecked below.
    platform::Window* sheet = this->window();
    m_parentWindow = window;
    m_ended = false;
    m_didEnd = std::move(didEnd);
    m_importProgress->setIndeterminate(true);
    m_importProgress->startAnimation(nullptr);
    setTitleMessage(localizedString("Preparing to import..."));
    setInformationMessage(QString());

    auto operation = CVZYMImportOperation::importOperationWithLibraryFilename(path, this);
    // The import waits for a sync under way, the last copy job and the last download.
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
    // The dependencies are added before the operation is queued, because the queue may start it as
    // soon as it has it. Only a weak reference is kept here, so the panel does not prolong the
    // operation's life.
    m_operation = operation;
    m_operationQueue.addOperation(operation);
    if (window) {
        window->beginSheet(sheet, [this](platform::Window*, qint64 code, const QVariant&) {
            // The handler is moved out and the member cleared before the call, so a handler that
            // starts another import does not have its new m_didEnd overwritten. The explicit null
            // is needed because a moved-from std::function has no specified content.
            DidEndHandler done = std::move(m_didEnd);
            m_didEnd = nullptr;
            if (done)
                done(code);
        });
    }
}

void CVZYMImportPanel::cancelImport(QObject*)
{
    // For an import that has begun, the sheet stays up with "Cancelling..." until the operation
    // reports its end; only then does a callback close it.
    m_operationQueue.cancelAllOperations();
    setTitleMessage(localizedString("Cancelling..."));
    setInformationMessage(QString());
    // An import still waiting for its turn never runs and so never reports: the sheet ends here.
    std::shared_ptr<CVZYMImportOperation> operation = m_operation.lock();
    if (!operation || !operation->hasBegun())
        endSheet(0);
}

void CVZYMImportPanel::endSheet(qint64 returnCode)
{
    // Cancelling can end the sheet before a late callback arrives; the second call stops here, so
    // the handler runs once per import.
    if (m_ended)
        return;
    // Set before any handler is called, so that the handler may start the next import at once.
    m_ended = true;
    if (m_importProgress)
        m_importProgress->stopAnimation(nullptr);
    platform::Window* sheet = window();
    sheet->orderOut(nullptr);
    // With a parent window the block given to beginSheet calls the handler, hence the return.
    // Without one nothing else would call it, so that is done below.
    if (platform::Window* parent = sheet->sheetParent()) {
        parent->endSheet(sheet, returnCode);
        return;
    }
    DidEndHandler done = std::move(m_didEnd);
    m_didEnd = nullptr;
    if (done)
        done(returnCode);
}

void CVZYMImportPanel::showCopiedText()
{
    // The bar itself is the counter: its value is the number of items done and its maximum the
    // total. A value of 3 and a maximum of 120 read "Copied 3 of 120 files".
    platform::ProgressIndicator* progress = importProgress();
    setInformationMessage(formatString(localizedString("Copied %1$lu of %2$lu files"), qulonglong(progress->doubleValue()),
                                       qulonglong(progress->maxValue())));
}

void CVZYMImportPanel::importOperationDidStart(CVZYMImportOperation*)
{
    setTitleMessage(localizedString("Opening ZYM Library..."));
}

void CVZYMImportPanel::importOperationDidStartImportingLabels(CVZYMImportOperation*)
{
    setTitleMessage(localizedString("Importing Labels..."));
}

void CVZYMImportPanel::importOperationDidStartImportingTags(CVZYMImportOperation*)
{
    setTitleMessage(localizedString("Importing Tags..."));
}

void CVZYMImportPanel::importOperationWillStartImportingItems(CVZYMImportOperation*, quint64 count)
{
    platform::ProgressIndicator* progress = importProgress();
    setTitleMessage(localizedString("Importing Items..."));
    // The total is known from here on, so the bar turns from an endless animation into a measured
    // one. The value is set back to 0 because the shared panel's bar may still hold the count of
    // an earlier import.
    progress->stopAnimation(nullptr);
    progress->setIndeterminate(false);
    progress->setMinValue(0);
    progress->setMaxValue(double(count));
    progress->setDoubleValue(0);
    showCopiedText();
}

void CVZYMImportPanel::importOperationWillImportItemWithName(CVZYMImportOperation*, const QString& name)
{
    // This comes before the item is copied, so the count leaves it out: while the fifth of 10
    // items is being copied, the line reads 4 of 10.
    setTitleMessage(formatString(localizedString("Copying \"%@\""), name));
    showCopiedText();
}

void CVZYMImportPanel::importOperationDidImportItem(CVZYMImportOperation*)
{
    platform::ProgressIndicator* progress = importProgress();
    // Nothing else advances the count, so each finished item must arrive here exactly once for the
    // bar to reach its maximum.
    progress->setDoubleValue(progress->doubleValue() + 1);
    showCopiedText();
}

void CVZYMImportPanel::importOperationDidStartImportingGroups(CVZYMImportOperation*)
{
    // Groups come without a total, so the bar goes back to the endless animation and the file
    // count is cleared.
    platform::ProgressIndicator* progress = importProgress();
    progress->setIndeterminate(true);
    progress->startAnimation(nullptr);
    setTitleMessage(localizedString("Importing Groups..."));
    setInformationMessage(QString());
}

void CVZYMImportPanel::importOperationDidEncounterError(CVZYMImportOperation*, const platform::Error& error)
{
    platform::Alert alert;
    alert.setMessageText(localizedString("An error occurred importing the ZYM library."));
    alert.setInformativeText(error.localizedDescription());
    alert.addButtonWithTitle(localizedString("OK"));
    // The alert blocks until it is answered, so the sheet stays up behind it and its handler hears
    // 0 only afterwards.
    alert.runModal();
    endSheet(0);
}

void CVZYMImportPanel::importOperationDidCancel(CVZYMImportOperation*)
{
    endSheet(0);
}

bool CVZYMImportPanel::isVolumeRootPath(const QString& path)
{
    // Both sides are cleaned, so "/Volumes/Disk/" matches a root given as "/Volumes/Disk".
    // Symbolic links are not resolved, and letter case counts.
    const QString cleaned = QDir::cleanPath(path);
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && QDir::cleanPath(volume.rootPath()) == cleaned)
            return true;
    }
    return false;
}

void CVZYMImportPanel::importOperationDidEnd(CVZYMImportOperation* operation)
{
    if (m_importProgress)
        m_importProgress->stopAnimation(nullptr);
    // This is the folder holding the chosen catalogue. For "/Volumes/Disk/ZYM Library" it is
    // "/Volumes/Disk"; if that is a mounted root, the question is skipped, since removing the
    // folder would mean the whole volume.
    const QString folder = QFileInfo(operation->libraryFilename()).absolutePath();
    if (isVolumeRootPath(folder)) {
        endSheet(1);
        return;
    }
    auto alert = std::make_shared<platform::Alert>();
    alert->setMessageText(localizedString("The library was imported successfully. Do you want to remove the original files?"));
    alert->setInformativeText(formatString(QStringLiteral("%@\n\n%@"),
                                           localizedString("The library folder will be moved to the Trash. All the original files have been copied."),
                                           localizedString("Only remove the original files if you no longer wish to use ZYM.")));
    alert->addButtonWithTitle(localizedString("Remove"));
    alert->addButtonWithTitle(localizedString("Don't Remove"));
    // The sheet returns at once, so the block shares ownership of the alert and has its own copy
    // of the folder path, without relying on the operation still existing. Until the answer comes
    // m_ended stays false, and a new import is refused.
    alert->beginSheetModalForWindow(window(), [this, alert, folder](platform::Alert*, qint64 returnCode, const QVariant&) {
        if (returnCode == platform::Alert::FirstButtonReturn) {
            platform::Error error;
            // A failed move is only logged: the import itself has succeeded, so the sheet still
            // ends with 1.
            if (!HSExtensions::moveItemAtPathToTrash(folder, &error))
                util::logLine(formatString(QStringLiteral("Unable to move the ZYM library folder %@ to the Trash: %@"), folder,
                                           error.description()));
        }
        endSheet(1);
    });
}

const platform::KeyValueAccessors* CVZYMImportPanel::accessors() const
{
    // The table is built once and starts from the base class's accessors, so inherited keys keep
    // working beside the two added here.
    static const platform::Accessors<CVZYMImportPanel> table =
        platform::Accessors<CVZYMImportPanel>(WindowController::accessors())
            .property("titleMessage", &CVZYMImportPanel::titleMessage, &CVZYMImportPanel::setTitleMessage)
            .property("informationMessage", &CVZYMImportPanel::informationMessage, &CVZYMImportPanel::setInformationMessage);
    return &table;
}
