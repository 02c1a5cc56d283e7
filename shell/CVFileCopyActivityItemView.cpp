/*
 * Shows one file copy job as a row of the activity view and turns the user's clicks into calls on
 * that job. The job reports to a Follower, which passes what it hears to the row; the row then
 * fills its title and information and lets showContent pick the copying, the replace or one of the
 * two error views. Answers to conflicts and errors end either in restartJob, which puts a copy of
 * the job in its place, or in dropJob, which takes it from the manager. The list of failed files
 * and the count of those already seen outlast a restart, so setJob can change the job while the
 * row goes on.
 */
#include "shell/CVFileCopyActivityItemView.h"

#include "exchange/CVCopyFolder.h"
#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileCopyJobDelegate.h"
#include "exchange/CVFileCopyManager.h"
#include "model/CVGroup.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/cell/ButtonCell.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/window/Window.h"
#include "shell/CVActivityView.h"
#include "util/StringExtensions.h"

#include <QPointer>

using namespace platform;

// The job keeps its delegate alive; the row may go first, so the job talks to this follower, which
// forwards to the row while it exists. A job that has its own delegate already keeps it as the next one.
class CVFileCopyActivityItemView::Follower : public CVFileCopyJobDelegate {
public:
    // `next` may be null. It is the delegate the job had before, and it decides through forwards()
    // who handles conflicts and errors.
    Follower(CVFileCopyActivityItemView* row, std::shared_ptr<CVFileCopyJobDelegate> next)
        : m_row(row), m_next(std::move(next))
    {
    }

    // With a next delegate, conflicts and errors go to it alone and the row stays out; the
    // progress callbacks reach both.
    bool forwards() const { return m_next != nullptr; }
    // Lets setJob take the outside delegate back out of a follower instead of wrapping the
    // follower itself.
    const std::shared_ptr<CVFileCopyJobDelegate>& nextDelegate() const { return m_next; }

    void fileCopyJobWillStart(CVFileCopyJob* job) override
    {
        // The row is updated first and the next delegate told afterwards; the other callbacks that
        // serve both keep this order.
        withRow([](auto& row) { row.showPrepareToCopy(); });
        next([&](auto& d) { d.fileCopyJobWillStart(job); });
    }
    void fileCopyJobDidStart(CVFileCopyJob* job) override
    {
        withRow([](auto& row) { row.showCopying(); });
        next([&](auto& d) { d.fileCopyJobDidStart(job); });
    }
    void fileCopyJobDidStartCopyingFile(CVFileCopyJob* job, const QString& file) override
    {
        withRow([&](auto& row) { row.didStartCopyingFile(file); });
        next([&](auto& d) { d.fileCopyJobDidStartCopyingFile(job, file); });
    }
    void fileCopyJobDidFinishCopyingFile(CVFileCopyJob* job, const QString& file) override
    {
        // Uses the same call as the progress callback: updateProgress reads the counts from the
        // job, so calling it once too often does no harm.
        withRow([](auto& row) { row.updateProgress(); });
        next([&](auto& d) { d.fileCopyJobDidFinishCopyingFile(job, file); });
    }
    void fileCopyJobDidUpdateProgress(CVFileCopyJob* job) override
    {
        withRow([](auto& row) { row.updateProgress(); });
        next([&](auto& d) { d.fileCopyJobDidUpdateProgress(job); });
    }
    void fileCopyJobDidFindConflicts(CVFileCopyJob* job, const QList<std::shared_ptr<CVCopyFile>>& conflicts) override
    {
        // A conflict needs one answer, so it is put to one side only. If the next delegate takes
        // it, the row keeps no conflict list and shows no buttons for it.
        if (forwards()) {
            m_next->fileCopyJobDidFindConflicts(job, conflicts);
            return;
        }
        withRow([&](auto& row) { row.didFindConflicts(conflicts); });
    }
    void fileCopyJobDidEncounterErrorCopyingFile(CVFileCopyJob* job, const Error& error,
                                                 const std::shared_ptr<CVCopyFile>& file) override
    {
        // When the next delegate takes the error, the row does not add the file to its failed
        // files either, so didEnd has nothing to list for it.
        if (forwards()) {
            m_next->fileCopyJobDidEncounterErrorCopyingFile(job, error, file);
            return;
        }
        withRow([&](auto& row) { row.didEncounterErrorCopyingFile(error, file); });
    }
    void fileCopyJobDidEncounterError(CVFileCopyJob* job, const Error& error) override
    {
        if (forwards()) {
            m_next->fileCopyJobDidEncounterError(job, error);
            return;
        }
        withRow([&](auto& row) { row.didEncounterError(error); });
    }
    void fileImportJobWillReplaceFile(CVFileCopyJob* job, const std::shared_ptr<CVCopyFile>& file) override
    {
        // The row has nothing to show for replaced files and folders or for an imported folder's
        // ID; these callbacks are only passed on.
        next([&](auto& d) { d.fileImportJobWillReplaceFile(job, file); });
    }
    void fileImportJobWillReplaceFolder(CVFileCopyJob* job, const std::shared_ptr<CVCopyFolder>& folder) override
    {
        next([&](auto& d) { d.fileImportJobWillReplaceFolder(job, folder); });
    }
    void fileImportJobDidImportFolderWithID(CVFileCopyJob* job, const platform::ManagedObjectID& id) override
    {
        next([&](auto& d) { d.fileImportJobDidImportFolderWithID(job, id); });
    }
    void fileImportJobDidStartRemovingOriginalFiles(CVFileCopyJob* job) override
    {
        // Removing the originals has no file count, so the bar turns indeterminate; that also
        // keeps updateProgress from writing over the title and information.
        withRow([](auto& row) {
            row.showIndeterminate(localizedString(QStringLiteral("Removing Original Files")));
        });
        next([&](auto& d) { d.fileImportJobDidStartRemovingOriginalFiles(job); });
    }
    void fileImportJobDidFinishRemovingOriginalFiles(CVFileCopyJob* job) override
    {
        withRow([](auto& row) { row.m_copyProgress->stopAnimation(&row); });
        next([&](auto& d) { d.fileImportJobDidFinishRemovingOriginalFiles(job); });
    }
    void fileCopyJobWillCancel(CVFileCopyJob* job) override
    {
        withRow([](auto& row) { row.willCancel(); });
        next([&](auto& d) { d.fileCopyJobWillCancel(job); });
    }
    void fileCopyJobDidCancel(CVFileCopyJob* job) override
    {
        // True stands for a cancelled run: didEnd then lists no failed files and does not mark the
        // job as ended by itself.
        withRow([](auto& row) { row.didEnd(true); });
        next([&](auto& d) { d.fileCopyJobDidCancel(job); });
    }
    void fileCopyJobDidEnd(CVFileCopyJob* job) override
    {
        withRow([](auto& row) { row.didEnd(false); });
        next([&](auto& d) { d.fileCopyJobDidEnd(job); });
    }

private:
    // Skips the call once the row is destroyed, while the next delegate goes on hearing from the
    // job.
    template <typename F>
    void withRow(F&& f)
    {
        if (m_row)
            f(*m_row);
    }
    template <typename F>
    void next(F&& f)
    {
        if (m_next)
            f(*m_next);
    }
    // Must stay a guarded pointer: the job can hold the follower longer than the row lives, and
    // QPointer turns null when the row is deleted.
    QPointer<CVFileCopyActivityItemView> m_row;
    // Shared ownership: once the follower takes the delegate's place at the job, this pointer
    // keeps the earlier delegate alive.
    std::shared_ptr<CVFileCopyJobDelegate> m_next;
};

namespace {

// The failed-files list shows this many lines; the rest are counted on the last one.
constexpr int FailedFilesShown = 6;
// Added to the row's height for each listed line, so two failed files make the row 30 higher and
// six or more make it 90 higher.
constexpr double FailedFileLineHeight = 15.0;

// Makes an empty label that stretches with the row's width. The flexible lower margin keeps it at
// the top when the row grows for the failed files.
TextField* rowLabel(View* parent, const QRectF& frame, double fontSize, bool bold = false)
{
    TextField* label = TextField::labelWithString(QString());
    label->setFrame(frame);
    label->setFont(bold ? TextAttributes::boldSystemFont(fontSize) : TextAttributes::systemFont(fontSize));
    label->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    parent->addSubview(label);
    return label;
}

// Makes a button held to the lower right corner, so it stays below the list of failed files when
// the row grows. The action is given by name and sent to the target.
Button* rowButton(View* parent, const QString& title, const QRectF& frame, QObject* target, const QString& action)
{
    auto* button = new Button(frame);
    button->setTitle(title);
    button->setTarget(target);
    button->setAction(action);
    button->setAutoresizingMask(View::MinXMargin | View::MaxYMargin);
    parent->addSubview(button);
    return button;
}

// Returns the untranslated text, which setCurrentConflict first looks up with localizedString and
// then fills with the file's display name. An unknown type gives the bare name.
QString conflictTitle(quint64 type, bool isFolder)
{
    switch (type) {
    case CVFileCopyConflictExistingDeletable:
    case CVFileCopyConflictSameContents:
        return isFolder ? QStringLiteral("A folder named \"%@\" already exists.")
                        : QStringLiteral("A file named \"%@\" already exists.");
    case CVFileCopyConflictFileOverDirectory:
        return QStringLiteral("Cannot import folder \"%@\".");
    case CVFileCopyConflictFolderOverFile:
        return QStringLiteral("Cannot import file \"%@\".");
    case CVFileCopyConflictNotDeletable:
    case CVFileCopyConflictAlreadyInLibrary:
        return QStringLiteral("Cannot import \"%@\".");
    default:
        return QStringLiteral("%@");
    }
}

// The information line of a conflict, or a null string to leave it as it is.
QString conflictInformation(quint64 type, bool isFolder)
{
    switch (type) {
    case CVFileCopyConflictExistingDeletable:
    case CVFileCopyConflictSameContents:
        return isFolder ? QStringLiteral("Replacing will remove the original folder and all its files.")
                        : QStringLiteral("Replace the original file?");
    case CVFileCopyConflictFileOverDirectory:
        return QStringLiteral("A folder cannot be replaced with a file.");
    case CVFileCopyConflictFolderOverFile:
        return QStringLiteral("A file cannot be replaced with a folder.");
    case CVFileCopyConflictNotDeletable:
        return QStringLiteral("A file in Corvale's library with the same name cannot be replaced.");
    case CVFileCopyConflictAlreadyInLibrary:
        return QStringLiteral("A link to the file is already in the library.");
    default:
        return {};
    }
}

} // namespace

// Builds all four views at once, each with its own title and information label. The labels are
// collected in lists so that one setter call fills them all, whichever view is showing.
CVFileCopyActivityItemView::CVFileCopyActivityItemView(const QRectF& frame, QWidget* parent)
    : CVActivityItemView(frame, parent)
{
    // The lower bound keeps the frames computed below from turning negative: at 300 the "Apply to
    // all" box still gets 300 - 40 - 3 * 86 = 2.
    const double width = std::max(frame.width(), 300.0);
    const QRectF box(0, 0, width, CVActivityItemViewHeight);
    const double buttonWidth = 80;
    const double textWidth = width - 40;
    const double systemSize = TextAttributes::systemFontSize();
    const double smallSize = TextAttributes::smallSystemFontSize();

    m_copyView = new View(box);
    m_titleFields << rowLabel(m_copyView, QRectF(20, 58, textWidth - buttonWidth, 18), systemSize, true);
    m_copyProgress = new ProgressIndicator(QRectF(20, 38, textWidth - buttonWidth, 14));
    m_copyProgress->setStyle(ProgressIndicator::Style::Bar);
    m_copyProgress->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    m_copyView->addSubview(m_copyProgress);
    m_informationFields << rowLabel(m_copyView, QRectF(20, 14, textWidth - buttonWidth, 16), smallSize);
    // Ten narrower than the other buttons but with the same right edge: at width 300 it starts at
    // 210 and is 70 wide, ending at 280, 20 from the edge.
    m_stopButton = rowButton(m_copyView, localizedString(QStringLiteral("Stop")),
                             QRectF(width - 20 - buttonWidth + 10, 32, buttonWidth - 10, 24), this,
                             QStringLiteral("stopJob:"));

    m_replaceView = new View(box);
    m_titleFields << rowLabel(m_replaceView, QRectF(20, 62, textWidth, 18), systemSize, true);
    m_informationFields << rowLabel(m_replaceView, QRectF(20, 44, textWidth, 16), smallSize);
    m_applyToAllBox = new Button(QRectF(20, 12, width - 40 - 3 * (buttonWidth + 6), 20));
    m_applyToAllBox->setButtonType(ButtonCell::ButtonType::Switch);
    m_applyToAllBox->setTitle(localizedString(QStringLiteral("Apply to all")));
    m_applyToAllBox->setTarget(this);
    m_applyToAllBox->setAction(QStringLiteral("toggleApplyToAll:"));
    m_applyToAllBox->setAutoresizingMask(View::WidthSizable | View::MaxYMargin);
    m_replaceView->addSubview(m_applyToAllBox);
    // The three buttons stand 6 apart, counted from the right edge. At width 300 they start at 28,
    // 114 and 200, and the last one ends at 280.
    rowButton(m_replaceView, localizedString(QStringLiteral("Stop")),
              QRectF(width - 20 - 3 * buttonWidth - 12, 10, buttonWidth, 24), this, QStringLiteral("stopJob:"));
    rowButton(m_replaceView, localizedString(QStringLiteral("Skip")),
              QRectF(width - 20 - 2 * buttonWidth - 6, 10, buttonWidth, 24), this, QStringLiteral("removeConflict:"));
    m_replaceButton = rowButton(m_replaceView, localizedString(QStringLiteral("Replace")),
                                QRectF(width - 20 - buttonWidth, 10, buttonWidth, 24), this,
                                QStringLiteral("resolveConflict:"));

    // The two error views: the lines of the failed files between the messages and the buttons, growing
    // with the row.
    auto makeErrorView = [&](bool recoverable) {
        auto* view = new View(box);
        m_titleFields << rowLabel(view, QRectF(20, 62, textWidth, 18), systemSize, true);
        m_informationFields << rowLabel(view, QRectF(20, 44, textWidth, 16), smallSize);
        // Starts with no height and takes up what showContent adds to the row, since it is the
        // part of the view that can grow vertically.
        TextField* list = rowLabel(view, QRectF(20, 40, textWidth, 0), smallSize);
        list->cell()->setWraps(true);
        list->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
        m_failedFilesFields << list;
        // The recoverable view offers Stop and Continue. Its Stop button is kept in a member
        // because showFailedFilesAtEnd hides it and restartJob brings it back.
        if (recoverable) {
            m_errorStopButton = rowButton(view, localizedString(QStringLiteral("Stop")),
                      QRectF(width - 20 - 2 * buttonWidth - 6, 10, buttonWidth, 24), this, QStringLiteral("stopJob:"));
            rowButton(view, localizedString(QStringLiteral("Continue")), QRectF(width - 20 - buttonWidth, 10, buttonWidth, 24),
                      this, QStringLiteral("continueJob:"));
        } else {
            rowButton(view, localizedString(QStringLiteral("OK")), QRectF(width - 20 - buttonWidth, 10, buttonWidth, 24), this,
                      QStringLiteral("stopUnrecoverableJob:"));
        }
        return view;
    };
    m_errorView = makeErrorView(true);
    m_unrecoverableErrorView = makeErrorView(false);

    // All four views become children of the row here, hidden at first, because showContent
    // switches between them as long as the row lives.
    for (View* view : {m_copyView, m_replaceView, m_errorView, m_unrecoverableErrorView}) {
        view->setParent(this);
        view->hide();
    }
    // Needs the stop button, the progress bar and the label lists, so it comes last. No job is set
    // yet, and this state does not ask for one.
    showPrepareToCopy();
}

CVFileCopyActivityItemView::~CVFileCopyActivityItemView() = default;

// Null while the row has no job or one of another kind; callers have to check.
CVFileCopyJob* CVFileCopyActivityItemView::copyJob() const { return dynamic_cast<CVFileCopyJob*>(job()); }

void CVFileCopyActivityItemView::setJob(Object* job)
{
    CVActivityItemView::setJob(job);
    CVFileCopyJob* copy = copyJob();
    if (!copy)
        return;
    // A row's follower (the run before this one) gives way to this row's; any other delegate is kept.
    std::shared_ptr<CVFileCopyJobDelegate> previous = copy->delegate();
    // A follower wrapped in another would report to the row twice, and forwards() would be true
    // with no outside delegate present, so conflicts would take the wrong way. Only the delegate
    // behind the old follower is carried over.
    if (auto* follower = dynamic_cast<Follower*>(previous.get()))
        previous = follower->nextDelegate();
    m_follower = std::make_shared<Follower>(this, std::move(previous));
    copy->setDelegate(m_follower);
}

// Writes to the title of every view, hidden ones too, so the text is already in place when
// showContent changes the view.
void CVFileCopyActivityItemView::setTitleMessage(const QString& message)
{
    m_titleMessage = message;
    for (TextField* field : m_titleFields)
        field->setStringValue(message);
}

void CVFileCopyActivityItemView::setInformationMessage(const QString& message)
{
    m_informationMessage = message;
    for (TextField* field : m_informationFields)
        field->setStringValue(message);
}

void CVFileCopyActivityItemView::showContent(View* view)
{
    setContentView(view);
    // Only the error views list failed files; every other view has the row's own height.
    const int lines = (view == m_errorView || view == m_unrecoverableErrorView) && m_failedFiles.size() > 1
                          ? int(std::min<qsizetype>(m_failedFiles.size(), FailedFilesShown))
                          : 0;
    // One failed file adds no line, since its reason already stands in the information label. Two
    // files add 2 * 15 = 30, nine add 6 * 15 = 90, which matches the number of lines
    // failedFilesText makes.
    const double height = CVActivityItemViewHeight + lines * FailedFileLineHeight;
    if (frame().height() != height) {
        // The view was set while the row had its old height, so it is fitted to the new bounds
        // before the window is asked to adjust.
        setFrameSize(QSizeF(frame().width(), height));
        if (view)
            view->setFrame(bounds());
        if (CVActivityView* activity = activityView())
            activity->adjustWindowToFit();
    }
}

// Used for the phases without a count. While the bar is indeterminate updateProgress returns
// early, so progress that still comes in cannot replace "Cancelling..." or the other titles.
void CVFileCopyActivityItemView::showIndeterminate(const QString& title)
{
    m_copyProgress->setIndeterminate(true);
    m_copyProgress->startAnimation(this);
    setTitleMessage(title);
    setInformationMessage(QString());
    showContent(m_copyView);
}

void CVFileCopyActivityItemView::showPrepareToCopy()
{
    // stopJob and willCancel switch the button off; a restarted job has to be stoppable again.
    m_stopButton->setEnabled(true);
    showIndeterminate(localizedString(QStringLiteral("Preparing to copy...")));
}

void CVFileCopyActivityItemView::showCopying()
{
    CVFileCopyJob* copy = copyJob();
    if (!copy)
        return;
    m_copyProgress->stopAnimation(this);
    // Has to come before updateProgress below, which does nothing while the bar is indeterminate.
    m_copyProgress->setIndeterminate(false);
    m_copyProgress->setMinValue(0);
    m_copyProgress->setMaxValue(double(copy->numberOfFilesToCopy()));
    showContent(m_copyView);
    updateProgress();
}

void CVFileCopyActivityItemView::didStartCopyingFile(const QString& path)
{
    // While an error is shown the title names the file that failed, and a later file must not
    // replace it.
    if (m_showsError)
        return;
    setTitleMessage(formatString(localizedString(QStringLiteral("Copying \"%@\"")), HSExtensions::fileDisplayName(path)));
}

void CVFileCopyActivityItemView::updateProgress()
{
    CVFileCopyJob* copy = copyJob();
    if (!copy || m_showsError || m_copyProgress->isIndeterminate())
        return;
    // A folder a run before this one made is counted again when the run goes on in it.
    const quint64 total = copy->numberOfFilesToCopy();
    // Limits the count to the total: with 12 counted of 10, the row says 10 of 10 and the bar
    // stays within its maximum.
    const quint64 done = std::min(copy->numberOfFilesCopied(), total);
    m_copyProgress->setDoubleValue(double(done));
    setInformationMessage(formatString(localizedString(QStringLiteral("Copied %1$lu of %2$lu files")), done, total));
}

// Starts a new round of questions with the first conflict and no answers. An empty list leaves no
// current conflict and the view as it was.
void CVFileCopyActivityItemView::didFindConflicts(const QList<std::shared_ptr<CVCopyFile>>& conflicts)
{
    m_conflicts = conflicts;
    m_processedConflicts.clear();
    m_currentConflict.reset();
    setCurrentConflict(conflicts.isEmpty() ? nullptr : conflicts.first());
    if (Window* host = window())
        host->orderFront(this);
}

// Compares pointers, not names: two conflicts for files of the same name are answered separately.
bool CVFileCopyActivityItemView::isAnswered(const std::shared_ptr<CVCopyFile>& conflict) const
{
    return m_processedConflicts.contains(conflict);
}

// Makes a conflict the one being asked about and shows its question. Null only clears the current
// conflict and switches off the "Apply to all" box; callers take that as the end of the questions.
void CVFileCopyActivityItemView::setCurrentConflict(const std::shared_ptr<CVCopyFile>& conflict)
{
    m_currentConflict = conflict;
    // canApplyToAll reads m_currentConflict, so the member has to be set before this line.
    m_applyToAllBox->setEnabled(canApplyToAll());
    if (!conflict)
        return;
    const quint64 type = conflict->conflictType();
    const bool isFolder = dynamic_cast<const CVCopyFolder*>(conflict.get()) != nullptr;
    setTitleMessage(formatString(localizedString(conflictTitle(type, isFolder)), conflict->displayName()));
    const QString information = conflictInformation(type, isFolder);
    if (!information.isNull())
        setInformationMessage(localizedString(information));
    m_waitsForUser = true;
    m_showsError = false;
    // A conflict that cannot be resolved goes to the error view, which has Continue instead of
    // Skip and Replace; continueJob recognises it by the current conflict still being set.
    showContent(conflict->isIrresolvableConflict() ? m_errorView : m_replaceView);
    if (CVActivityView* view = activityView())
        view->requestUserAttention();
}

// True if a later conflict of the same type can be resolved, so that the box has something to
// apply to. With the types A, B, A it is true at the first, false at the second and false at the
// third.
bool CVFileCopyActivityItemView::canApplyToAll() const
{
    if (!m_currentConflict)
        return false;
    const qsizetype at = m_conflicts.indexOf(m_currentConflict);
    for (qsizetype i = at + 1; i < m_conflicts.size(); ++i) {
        const std::shared_ptr<CVCopyFile>& later = m_conflicts.at(i);
        if (later->conflictType() == m_currentConflict->conflictType() && !later->isIrresolvableConflict())
            return true;
    }
    return false;
}

// Sets the flag and the box together. toggleApplyToAll goes the other way and takes the flag from
// the box after a click.
void CVFileCopyActivityItemView::setApplyToAll(bool flag)
{
    m_applyToAll = flag;
    m_applyToAllBox->setState(flag ? 1 : 0);
}

void CVFileCopyActivityItemView::toggleApplyToAll(QObject*)
{
    m_applyToAll = m_applyToAllBox->state() != 0;
}

// Passes Replace (true) or Skip (false) on to the job. With "Apply to all" on and conflicts of the
// types A, B, A, answering the first also answers the third, and B is asked next; once B is
// answered, the job is restarted or dropped.
void CVFileCopyActivityItemView::answerConflict(bool resolve)
{
    CVFileCopyJob* copy = copyJob();
    // Holds its own reference, because advanceToNextConflict changes m_currentConflict.
    const std::shared_ptr<CVCopyFile> current = m_currentConflict;
    if (!copy || !current)
        return;
    auto answer = [&](const std::shared_ptr<CVCopyFile>& conflict) {
        if (resolve)
            copy->resolveConflict(conflict);
        else
            copy->removeConflict(conflict);
        m_processedConflicts.append(conflict);
    };
    answer(current);
    if (m_applyToAll) {
        for (qsizetype i = m_conflicts.indexOf(current) + 1; i < m_conflicts.size(); ++i) {
            const std::shared_ptr<CVCopyFile> later = m_conflicts.at(i);
            if (later->conflictType() == current->conflictType() && !isAnswered(later))
                answer(later);
        }
    }
    advanceToNextConflict();
    if (m_currentConflict)
        return;
    // Counted after the last answer, since skipped conflicts can leave the job with nothing to
    // copy.
    if (copy->numberOfFilesToCopy() > 0) {
        restartJob();
        return;
    }
    // Nothing is left to copy: the job is dropped, and the row stays only to list files it left out.
    if (m_failedFiles.size() > m_seenFailures) {
        // Keeps the job alive through its removal from the manager. The waiting flag is set before
        // the notification goes out, so whoever hears it finds the row already waiting for the
        // user.
        std::shared_ptr<void> keep = copy->shared_from_this();
        m_waitsForUser = true;
        NotificationCenter::defaultCenter().postNotificationName(CVFileCopyJob::CVFileCopyJobDidCancelNotification, copy);
        CVFileCopyManager::sharedManager().removeJob(copy);
        showFailedFilesAtEnd();
        return;
    }
    dropJob();
}

// Looks only behind the current conflict and passes over those "Apply to all" has answered. If
// none is left, the current conflict becomes null, which answerConflict and continueJob test.
void CVFileCopyActivityItemView::advanceToNextConflict()
{
    const qsizetype at = m_conflicts.indexOf(m_currentConflict);
    for (qsizetype i = at + 1; i < m_conflicts.size(); ++i) {
        if (!isAnswered(m_conflicts.at(i))) {
            setCurrentConflict(m_conflicts.at(i));
            return;
        }
    }
    setCurrentConflict(nullptr);
}

void CVFileCopyActivityItemView::resolveConflict(QObject*) { answerConflict(true); }
void CVFileCopyActivityItemView::removeConflict(QObject*) { answerConflict(false); }

// Continue means different things by state: with a conflict open it settles that one and asks the
// next, after a job that ended by itself it closes the row, and after an error that stopped the
// job it starts a new run.
void CVFileCopyActivityItemView::continueJob(QObject*)
{
    if (m_currentConflict) {
        if (CVFileCopyJob* copy = copyJob())
            copy->resolveConflict(m_currentConflict);
        m_processedConflicts.append(m_currentConflict);
        advanceToNextConflict();
        if (m_currentConflict)
            return;
    } else if (m_jobEnded) {
        // The job ended by itself; the row only told what it left out.
        dismiss();
        return;
    } else if (m_showsError) {
        // What the user has seen stays listed, but does not stop the row again at the end.
        m_seenFailures = m_failedFiles.size();
    }
    restartJob();
}

// Replaces the job by a copy, which carries on in the same row. The conflicts are cleared, but the
// failed files stay, so the list covers all runs and m_seenFailures tells old entries from new
// ones.
void CVFileCopyActivityItemView::restartJob()
{
    CVFileCopyJob* old = copyJob();
    if (!old)
        return;
    // Both jobs are held by local pointers until the manager has made the exchange; the row is
    // given only a plain pointer.
    std::shared_ptr<void> keep = old->shared_from_this();
    std::shared_ptr<CVFileCopyJob> next = old->copy();
    m_waitsForUser = false;
    m_showsError = false;
    m_jobEnded = false;
    m_errorStopButton->setHidden(false);
    m_conflicts.clear();
    m_processedConflicts.clear();
    showPrepareToCopy();
    // The follower has to be in place before the manager gets the new job, or its first callbacks
    // could miss the row.
    setJob(next.get());
    CVFileCopyManager::sharedManager().replaceJob(old, next);
}

void CVFileCopyActivityItemView::dropJob()
{
    CVFileCopyJob* copy = copyJob();
    m_waitsForUser = false;
    if (!copy) {
        dismiss();
        return;
    }
    // Held until the end of the method, because dismiss still passes the job to the activity view
    // after the manager has let go of it.
    std::shared_ptr<void> keep = copy->shared_from_this();
    NotificationCenter::defaultCenter().postNotificationName(CVFileCopyJob::CVFileCopyJobDidCancelNotification, copy);
    CVFileCopyManager::sharedManager().removeJob(copy);
    // A job that had left the manager's list already takes no row away with it.
    dismiss();
}

// Clears the waiting flag before the activity view is asked to remove the row; with no activity
// view nothing else happens.
void CVFileCopyActivityItemView::dismiss()
{
    m_waitsForUser = false;
    if (CVActivityView* view = activityView())
        view->removeJob(job());
}

// A running job is only asked to cancel, and the row shows "Cancelling..." until the job reports
// back. A job that will send no such report is dropped here.
void CVFileCopyActivityItemView::stopJob(QObject*)
{
    CVFileCopyJob* copy = copyJob();
    if (!copy)
        return;
    // A job already cancelled (stopped for answers or by a failed file), or one that never started and so
    // never reports its cancel, goes at once.
    if (copy->isCancelled() || !copy->isExecuting()) {
        copy->cancel();
        dropJob();
        return;
    }
    copy->cancel();
    // willCancel makes the same changes when the job announces its cancel, so it does not matter
    // which of the two comes first.
    m_stopButton->setEnabled(false);
    showIndeterminate(localizedString(QStringLiteral("Cancelling...")));
}

// After an error that ends the whole import there is no way to go on, so OK drops the job.
void CVFileCopyActivityItemView::stopUnrecoverableJob(QObject*) { dropJob(); }

void CVFileCopyActivityItemView::didEncounterErrorCopyingFile(const Error& error, const std::shared_ptr<CVCopyFile>& file)
{
    const QString name = file ? file->displayName() : QString();
    // Recorded before it is decided whether to show it, so a file the job passes over is still
    // there for didEnd to list. Without a file the name is empty.
    m_failedFiles.append({name, error.localizedDescription()});
    refreshFailedFiles();
    CVFileCopyJob* copy = copyJob();
    // A file the job leaves out while it goes on is listed when it ends; one that stopped it is shown now.
    if (copy && !copy->isCancelled())
        return;
    m_copyProgress->stopAnimation(this);
    setTitleMessage(formatString(localizedString(QStringLiteral("An error occurred copying \"%@\"")), name));
    setInformationMessage(error.localizedDescription());
    m_waitsForUser = true;
    // Keeps later callbacks from covering the message: didStartCopyingFile, updateProgress,
    // willCancel and didEnd leave the row as it is while this is set.
    m_showsError = true;
    showContent(m_errorView);
    if (CVActivityView* view = activityView())
        view->requestUserAttention();
}

// Concerns the import as a whole, so nothing is added to the failed files. Without a job or a
// target group the message has an empty name.
void CVFileCopyActivityItemView::didEncounterError(const Error& error)
{
    CVFileCopyJob* copy = copyJob();
    CVGroup* target = copy ? copy->targetGroup() : nullptr;
    m_copyProgress->stopAnimation(this);
    setTitleMessage(formatString(localizedString(QStringLiteral("An error occurred importing the files to \"%@\"")),
                                 target ? target->name() : QString()));
    setInformationMessage(error.localizedDescription());
    m_waitsForUser = true;
    m_showsError = true;
    showContent(m_unrecoverableErrorView);
    if (CVActivityView* view = activityView())
        view->requestUserAttention();
}

void CVFileCopyActivityItemView::willCancel()
{
    if (m_showsError)
        return;
    m_stopButton->setEnabled(false);
    showIndeterminate(localizedString(QStringLiteral("Cancelling...")));
}

void CVFileCopyActivityItemView::didEnd(bool cancelled)
{
    m_copyProgress->stopAnimation(this);
    // Tells continueJob whether there is still something to go on with; after a cancelled run the
    // flag stays false.
    m_jobEnded = !cancelled;
    // Lists only failures the user has not seen. If Continue was pressed with two files listed and
    // the next run adds none, 2 <= 2 ends here; one more makes it 3, and all three are shown.
    if (m_showsError || m_failedFiles.size() <= m_seenFailures || cancelled)
        return;
    showFailedFilesAtEnd();
}

// Needs at least one failed file, since it takes the last one for the title; both callers first
// check that the list is longer than m_seenFailures.
void CVFileCopyActivityItemView::showFailedFilesAtEnd()
{
    // The job went on past files it could not copy: they are listed until the user has seen them. With
    // nothing left to stop, Continue only closes the row.
    m_jobEnded = true;
    m_errorStopButton->setHidden(true);
    const FailedFile& last = m_failedFiles.last();
    setTitleMessage(formatString(localizedString(QStringLiteral("An error occurred copying \"%@\"")), last.name));
    setInformationMessage(last.reason);
    m_waitsForUser = true;
    m_showsError = true;
    showContent(m_errorView);
    if (CVActivityView* view = activityView())
        view->requestUserAttention();
}

// Gives one reason per line, or nothing for a single failure, whose reason the information label
// already shows.
QString CVFileCopyActivityItemView::failedFilesText() const
{
    if (m_failedFiles.size() < 2)
        return {};
    QStringList lines;
    // The last line is given up for the count when there are too many: six files give six reasons,
    // while eight give five and "and 3 more", again six lines.
    const qsizetype shown = m_failedFiles.size() > FailedFilesShown ? FailedFilesShown - 1 : m_failedFiles.size();
    for (qsizetype i = 0; i < shown; ++i)
        lines << m_failedFiles.at(i).reason;
    if (shown < m_failedFiles.size())
        lines << formatString(localizedString(QStringLiteral("and %1$lu more files that could not be copied")),
                              quint64(m_failedFiles.size() - shown));
    return lines.join(QLatin1Char('\n'));
}

// Fills the list in both error views, so either can be shown next. The row's height does not
// change here but at the next showContent.
void CVFileCopyActivityItemView::refreshFailedFiles()
{
    const QString text = failedFilesText();
    for (TextField* field : m_failedFilesFields)
        field->setStringValue(text);
}
