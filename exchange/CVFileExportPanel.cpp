/*
 * Runs exports one at a time and shows their progress in a sheet, asking the user whenever a job
 * needs an answer. showSheetForExportJob starts a job or puts it in m_waiting; the job then
 * reports through the delegate callbacks, which update the texts and the bar. When a job stops for
 * a clash or a failed file, runCopyOfJob puts its copy in its place and the same sheet goes on.
 * Each way out leads to endSheet, which sets m_ended and schedules the next waiting export. The
 * callbacks that end or continue an export compare their job with m_exportJob, so a replaced job
 * cannot do either.
 */
#include "exchange/CVFileExportPanel.h"

#include "exchange/CVCopyFolder.h"
#include "exchange/CVFileExportJob.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/window/Window.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

using platform::formatString;
using platform::localizedString;

CVFileExportPanel& CVFileExportPanel::sharedExportPanel()
{
    // Made once and kept to the end of the process: its window must never outlive the application
    // object, as a static one would.
    static CVFileExportPanel* const panel = new CVFileExportPanel;
    return *panel;
}

CVFileExportPanel::CVFileExportPanel() : m_operationQueue(QStringLiteral("CVFileExportPanel")) {}

CVFileExportPanel::~CVFileExportPanel()
{
    // Jobs hold this panel through a pointer that does not own it, so the queue must be empty
    // before the members go. Cancelling first keeps the wait short.
    m_operationQueue.cancelAllOperations();
    m_operationQueue.waitUntilAllOperationsAreFinished();
}

std::unique_ptr<platform::Window> CVFileExportPanel::makeWindow()
{
    auto window = std::make_unique<platform::Window>(QRectF(0, 0, 440, 128), platform::Window::Titled);
    window->setTitle(localizedString(QStringLiteral("Export")));
    platform::View* content = window->contentView();

    // The stored messages go into the new fields because the setters may have run before there was
    // a window to show them.
    m_titleField = platform::TextField::labelWithString(m_titleMessage);
    m_titleField->setFrame(QRectF(20, 94, 400, 18));
    content->addSubview(m_titleField);

    m_exportProgress = new platform::ProgressIndicator(QRectF(20, 70, 400, 16));
    m_exportProgress->setStyle(platform::ProgressIndicator::Style::Bar);
    content->addSubview(m_exportProgress);

    m_informationField = platform::TextField::labelWithString(m_informationMessage);
    m_informationField->setFrame(QRectF(20, 46, 400, 18));
    content->addSubview(m_informationField);

    auto* stopButton = new platform::Button(QRectF(338, 10, 82, 28));
    stopButton->setTitle(localizedString(QStringLiteral("Stop")));
    // The string is the Escape character, so pressing Escape does the same as clicking Stop.
    stopButton->setKeyEquivalent(QStringLiteral("\x1b"));
    stopButton->setTarget(this);
    // The action is looked up by name, so renaming stop() without changing this string is not
    // caught when compiling.
    stopButton->setAction(QStringLiteral("stop:"));
    content->addSubview(stopButton);
    return window;
}

platform::ProgressIndicator* CVFileExportPanel::exportProgress()
{
    // Called for its effect: m_exportProgress is filled by makeWindow, and this makes sure the
    // window exists before the bar is returned.
    window();
    return m_exportProgress;
}

void CVFileExportPanel::setTitleMessage(const QString& text)
{
    // The key must be the same string as in accessors(), or observers of the property are told
    // about a different one.
    changeValue(m_titleMessage, text, QStringLiteral("titleMessage"));
    if (m_titleField)
        m_titleField->setStringValue(text);
}

void CVFileExportPanel::setInformationMessage(const QString& text)
{
    changeValue(m_informationMessage, text, QStringLiteral("informationMessage"));
    if (m_informationField)
        m_informationField->setStringValue(text);
}

void CVFileExportPanel::showSheetForExportJob(const std::shared_ptr<CVFileExportJob>& job, platform::Window* window,
                                              DidEndHandler didEnd)
{
    if (!job) {
        // Without a job there is nothing to run, so the caller is told at once with 0, the same
        // code as for a cancelled export.
        if (didEnd)
            didEnd(0);
        return;
    }
    // One export at a time: the sheet follows one job and its copies; the next waits its turn.
    if (!m_ended || !m_waiting.isEmpty()) {
        // This is also reached when m_ended is true but m_waiting is not empty. The next start is
        // then merely scheduled, and a new request must not overtake the ones that were there
        // before it.
        util::logLine(QStringLiteral("An export is running already; the new export starts when it has ended."));
        m_waiting.append({job, window, std::move(didEnd)});
        return;
    }
    startExport(job, window, std::move(didEnd));
}

void CVFileExportPanel::startNextWaitingExport()
{
    // The call arrives later than it was scheduled, so the state is checked again. If a didEnd
    // handler asks for two new exports, the first starts at once and the second waits; this call
    // then finds m_ended false and leaves the second one until the first has ended.
    if (!m_ended || m_waiting.isEmpty())
        return;
    WaitingExport next = m_waiting.takeFirst();
    // A window closed meanwhile leaves the export without a sheet; it runs all the same.
    startExport(next.job, next.window.data(), std::move(next.didEnd));
}

void CVFileExportPanel::startExport(const std::shared_ptr<CVFileExportJob>& job, platform::Window* window,
                                    DidEndHandler didEnd)
{
    // The window parameter hides the method of the same name, hence this->. The parameter is the
    // parent, the method gives the sheet.
    platform::Window* sheet = this->window();
    // Cleared here and not in runCopyOfJob, so the list gathers the entries left out by a job and
    // by all its copies.
    m_leftOut.clear();
    m_resolvedConflicts.clear();
    // Must be false before the job can report anything, since endSheet does nothing while it is
    // true.
    m_ended = false;
    m_didEnd = std::move(didEnd);
    setTitleMessage(QString());
    setInformationMessage(QString());
    followJob(job);
    if (window) {
        window->beginSheet(sheet, [this](platform::Window*, qint64 code, const QVariant&) {
            // The handler is taken out before it is called: it may start another export, which
            // stores its own handler in m_didEnd.
            DidEndHandler done = std::move(m_didEnd);
            m_didEnd = nullptr;
            if (done)
                done(code);
        });
    }
    // Queued last, so that the delegate is set and the sheet is attached when the first event
    // comes. endSheet looks at the sheet's parent to decide who calls didEnd.
    m_operationQueue.addOperation(job);
}

void CVFileExportPanel::runCopyOfJob()
{
    // The copy carries the same entries with their marks, so the answers given so far hold for it.
    // The cast is unchecked and relies on an export job's copy() making another export job.
    auto next = std::static_pointer_cast<CVFileExportJob>(m_exportJob->copy());
    followJob(next);
    m_operationQueue.addOperation(next);
}

void CVFileExportPanel::followJob(const std::shared_ptr<CVFileExportJob>& job)
{
    announceEndOfJob();
    m_exportJob = job;
    // The panel lives to the end of the process; the job's hold on it owns nothing.
    job->setDelegate(std::shared_ptr<CVFileCopyJobDelegate>(this, [](CVFileCopyJobDelegate*) {}));
    // Kept apart from m_exportJob, which stays set after the export has ended. This one is cleared
    // as soon as the removal is announced, so each added job is announced as removed just once.
    m_announcedJob = job;
    platform::NotificationCenter::defaultCenter().postNotificationName(CVFileExportPanelDidAddJobNotification, job.get());
}

void CVFileExportPanel::announceEndOfJob()
{
    // Kept alive through the announcement.
    const std::shared_ptr<CVFileExportJob> job = std::move(m_announcedJob);
    m_announcedJob = nullptr;
    if (job)
        platform::NotificationCenter::defaultCenter().postNotificationName(CVFileExportPanelDidRemoveJobNotification, job.get());
}

void CVFileExportPanel::cancel(QObject*) { endSheet(0); }

void CVFileExportPanel::stop(QObject* sender)
{
    // Cancelling may bring a cancel event that ends the sheet too; whichever comes second is
    // stopped by the m_ended check in endSheet.
    if (m_exportJob)
        m_exportJob->cancel();
    cancel(sender);
}

void CVFileExportPanel::endSheet(qint64 returnCode)
{
    // One export can get here more than once, for example from the Stop button and then from the
    // job's cancel event. The first call decides the return code and the later ones do nothing.
    if (m_ended)
        return;
    // Set before anything is announced, so a call back into the panel from an observer or a
    // handler sees the export as ended.
    m_ended = true;
    announceEndOfJob();
    if (m_exportProgress)
        m_exportProgress->stopAnimation(nullptr);
    platform::Window* sheet = window();
    sheet->orderOut(nullptr);
    if (platform::Window* parent = sheet->sheetParent()) {
        // With a parent, the handler given to beginSheet in startExport passes the code on to
        // didEnd. Without one, no such handler was set, and didEnd is called below.
        parent->endSheet(sheet, returnCode);
        scheduleNextWaitingExport();
        return;
    }
    DidEndHandler done = std::move(m_didEnd);
    m_didEnd = nullptr;
    if (done)
        done(returnCode);
    scheduleNextWaitingExport();
}

void CVFileExportPanel::scheduleNextWaitingExport()
{
    if (m_waiting.isEmpty())
        return;
    // After the sheet that ended is gone and its caller was told.
    platform::MainThread::performLater([this] { startNextWaitingExport(); });
}

void CVFileExportPanel::fileCopyJobWillStart(CVFileCopyJob*)
{
    // exportProgress() makes the window when needed, which is why the next line can use
    // m_exportProgress directly. The bar has no range until fileCopyJobDidStart sets it from the
    // job's total.
    exportProgress()->setIndeterminate(true);
    m_exportProgress->startAnimation(nullptr);
    setTitleMessage(localizedString("Preparing to copy..."));
    setInformationMessage(QString());
}

void CVFileExportPanel::fileCopyJobDidStart(CVFileCopyJob* job)
{
    platform::ProgressIndicator* progress = exportProgress();
    progress->stopAnimation(nullptr);
    progress->setIndeterminate(false);
    progress->setMinValue(0);
    progress->setMaxValue(double(job->numberOfFilesToCopy()));
    // Taken from the job and not set to 0, since a copy may continue work already begun. With 3 of
    // 10 files done, the bar runs from 0 to 10 and starts at 3.
    progress->setDoubleValue(double(job->numberOfFilesCopied()));
    setInformationMessage(formatString(localizedString("Copied %1$lu of %2$lu files"), job->numberOfFilesCopied(),
                                       job->numberOfFilesToCopy()));
}

void CVFileExportPanel::fileCopyJobDidStartCopyingFile(CVFileCopyJob*, const QString& path)
{
    setTitleMessage(formatString(localizedString("Copying \"%@\""), HSExtensions::fileDisplayName(path)));
}

void CVFileExportPanel::fileCopyJobDidFinishCopyingFile(CVFileCopyJob* job, const QString&)
{
    setInformationMessage(formatString(localizedString("Copied %1$lu of %2$ld files"), job->numberOfFilesCopied(),
                                       job->numberOfFilesToCopy()));
}

void CVFileExportPanel::fileCopyJobDidUpdateProgress(CVFileCopyJob* job)
{
    exportProgress()->setDoubleValue(double(job->numberOfFilesCopied()));
}

void CVFileExportPanel::fileCopyJobDidEncounterErrorCopyingFile(CVFileCopyJob* job, const platform::Error& error,
                                                                const std::shared_ptr<CVCopyFile>& file)
{
    // An entry left out on the way: the export goes on, and the list is shown at its end.
    if (error.domain() == CVCopyFile::CVCopyFileErrorDomain && error.code() == CVCopyFile::EntryLeftOutError) {
        // No question is asked for such an entry, as the job has not stopped; the text is kept for
        // showLeftOutEntries.
        m_leftOut << error.localizedDescription();
        return;
    }
    platform::Alert alert;
    alert.setMessageText(formatString(localizedString("An error occurred copying \"%@\""), file->displayName()));
    const QString description = error.localizedDescription();
    alert.setInformativeText(description.isEmpty() ? localizedString("An unknown error occurred.") : description);
    alert.addButtonWithTitle(localizedString("Continue"));
    alert.addButtonWithTitle(localizedString("Stop"));
    if (alert.runModal() == platform::Alert::FirstButtonReturn) {
        // The failed job ends without an end event; its copy goes on with the entries left.
        if (m_exportJob.get() == job)
            runCopyOfJob();
        return;
    }
    job->cancel();
    cancel(nullptr);
}

void CVFileExportPanel::fileCopyJobDidFindConflicts(CVFileCopyJob* job, const QList<std::shared_ptr<CVCopyFile>>& conflicts)
{
    for (const auto& conflict : conflicts) {
        // Already answered, either through "Apply To All" on an earlier clash in this list or in
        // an earlier run. Entries are compared by pointer, which works because a job's copy shares
        // them.
        if (m_resolvedConflicts.contains(conflict))
            continue;
        if (!resolveConflict(conflict, conflicts)) {
            cancel(nullptr);
            return;
        }
    }
    // Reached once all clashes have an answer, so a single copy runs with all of them.
    if (m_exportJob.get() == job)
        runCopyOfJob();
}

bool CVFileExportPanel::resolveConflict(const std::shared_ptr<CVCopyFile>& conflict,
                                        const QList<std::shared_ptr<CVCopyFile>>& conflicts)
{
    const QString name = conflict->displayName();
    platform::Alert alert;
    switch (conflict->conflictType()) {
    case CVFileCopyConflictExistingDeletable:
        if (conflict->isFolder()) {
            alert.setMessageText(formatString(localizedString("A folder named \"%@\" already exists."), name));
            alert.setInformativeText(localizedString("Replacing will remove the original folder and all its files."));
        } else {
            alert.setMessageText(formatString(localizedString("A file named \"%@\" already exists."), name));
            alert.setInformativeText(localizedString("Replace the original file?"));
        }
        break;
    case CVFileCopyConflictFileOverDirectory:
        alert.setMessageText(formatString(localizedString("Cannot import folder \"%@\"."), name));
        alert.setInformativeText(localizedString("A folder cannot be replaced with a file."));
        break;
    case CVFileCopyConflictFolderOverFile:
        alert.setMessageText(formatString(localizedString("Cannot import file \"%@\"."), name));
        alert.setInformativeText(localizedString("A file cannot be replaced with a folder."));
        break;
    default:
        alert.setMessageText(name);
        break;
    }
    // Replacing is impossible here, so the choice is to go on without the entry or to stop the
    // export.
    if (conflict->isIrresolvableConflict()) {
        alert.addButtonWithTitle(localizedString("Continue"));
        alert.addButtonWithTitle(localizedString("Stop"));
        if (alert.runModal() != platform::Alert::FirstButtonReturn)
            return false;
        m_exportJob->removeConflict(conflict);
        m_resolvedConflicts << conflict;
        return true;
    }
    // The order of the buttons gives the answers their meaning below: first is Replace, second is
    // Stop, and the third falls through to the end.
    alert.addButtonWithTitle(localizedString("Replace"));
    alert.addButtonWithTitle(localizedString("Stop"));
    alert.addButtonWithTitle(localizedString("Don't Replace"));
    const qsizetype index = conflicts.indexOf(conflict);
    QList<std::shared_ptr<CVCopyFile>> sameKind;
    // Starts after the current clash, since the loop in fileCopyJobDidFindConflicts has dealt with
    // those before it. With replaceable clashes A, B and D of one type and an irresolvable C
    // between B and D, the question about A collects B and D.
    for (qsizetype i = index + 1; i < conflicts.size(); ++i)
        if (conflicts.at(i)->conflictType() == conflict->conflictType() && !conflicts.at(i)->isIrresolvableConflict() &&
            !m_resolvedConflicts.contains(conflicts.at(i)))
            sameKind << conflicts.at(i);
    if (!sameKind.isEmpty()) {
        alert.setShowsSuppressionButton(true);
        alert.suppressionButton()->setTitle(localizedString("Apply To All"));
    }
    const qint64 answer = alert.runModal();
    if (answer == platform::Alert::SecondButtonReturn)
        return false;
    if (answer == platform::Alert::FirstButtonReturn) {
        m_exportJob->resolveConflict(conflict);
        m_resolvedConflicts << conflict;
        if (!sameKind.isEmpty() && alert.suppressionButton()->state() != 0)
            for (const auto& other : sameKind) {
                // Marking the others as answered makes the calling loop pass over them without
                // another alert.
                m_exportJob->resolveConflict(other);
                m_resolvedConflicts << other;
            }
        return true;
    }
    m_exportJob->removeConflict(conflict);
    m_resolvedConflicts << conflict;
    return true;
}

void CVFileExportPanel::fileCopyJobDidCancel(CVFileCopyJob* job)
{
    // A job that has been replaced by its copy may still report; its cancellation must not end the
    // sheet of the copy.
    if (m_exportJob.get() == job)
        cancel(nullptr);
}

void CVFileExportPanel::fileCopyJobDidEnd(CVFileCopyJob* job)
{
    if (m_exportJob.get() != job)
        return;
    exportProgress()->stopAnimation(nullptr);
    // Shown before endSheet, so the user has read the list before didEnd is called and the next
    // export is scheduled. An export that is stopped does not come here, and its list is dropped
    // when the next one starts.
    showLeftOutEntries();
    endSheet(1);
}

void CVFileExportPanel::showLeftOutEntries()
{
    if (m_leftOut.isEmpty())
        return;
    platform::Alert alert;
    alert.setMessageText(localizedString("Some files were left out of the export."));
    alert.setInformativeText(m_leftOut.join(QLatin1Char('\n')));
    alert.addButtonWithTitle(localizedString("OK"));
    m_leftOut.clear();
    alert.runModal();
}

const platform::KeyValueAccessors* CVFileExportPanel::accessors() const
{
    // Built once, on the first call, on top of the base class's table, so the window controller's
    // own properties stay reachable by key.
    static const platform::Accessors<CVFileExportPanel> table =
        platform::Accessors<CVFileExportPanel>(WindowController::accessors())
            .property("titleMessage", &CVFileExportPanel::titleMessage, &CVFileExportPanel::setTitleMessage)
            .property("informationMessage", &CVFileExportPanel::informationMessage,
                      &CVFileExportPanel::setInformationMessage);
    return &table;
}
