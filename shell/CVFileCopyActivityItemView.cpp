#include "shell/CVFileCopyActivityItemView.h"

#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileCopyJobDelegate.h"
#include "exchange/CVFileCopyManager.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "shell/CVActivityView.h"

#include <QFileInfo>
#include <QPointer>

using namespace platform;

// The job keeps its delegate alive; the row may go first, so the job talks to this follower, which
// forwards to the row while it exists. A job that has its own follower already (an export, run by its
// progress sheet) keeps it: every call goes on to it, and the row only shows the progress, as the
// sheet asks the questions.
class CVFileCopyActivityItemView::Follower : public CVFileCopyJobDelegate {
public:
    Follower(CVFileCopyActivityItemView* row, std::shared_ptr<CVFileCopyJobDelegate> next)
        : m_row(row), m_next(std::move(next))
    {
    }

    bool forwards() const { return m_next != nullptr; }

    void fileCopyJobWillStart(CVFileCopyJob* job) override
    {
        withRow([](auto& row) { row.showProgress(); });
        next([&](auto& d) { d.fileCopyJobWillStart(job); });
    }
    void fileCopyJobDidStart(CVFileCopyJob* job) override
    {
        withRow([](auto& row) { row.showProgress(); });
        next([&](auto& d) { d.fileCopyJobDidStart(job); });
    }
    void fileCopyJobDidStartCopyingFile(CVFileCopyJob* job, const QString& file) override
    {
        withRow([&](auto& row) { row.showProgress(file); });
        next([&](auto& d) { d.fileCopyJobDidStartCopyingFile(job, file); });
    }
    void fileCopyJobDidFinishCopyingFile(CVFileCopyJob* job, const QString& file) override
    {
        next([&](auto& d) { d.fileCopyJobDidFinishCopyingFile(job, file); });
    }
    void fileCopyJobDidUpdateProgress(CVFileCopyJob* job) override
    {
        withRow([](auto& row) { row.showProgress(); });
        next([&](auto& d) { d.fileCopyJobDidUpdateProgress(job); });
    }
    void fileCopyJobDidFindConflicts(CVFileCopyJob* job, const QList<std::shared_ptr<CVCopyFile>>& conflicts) override
    {
        if (forwards()) {
            m_next->fileCopyJobDidFindConflicts(job, conflicts);
            return;
        }
        const int count = int(conflicts.size());
        withRow([count](auto& row) { row.showConflicts(count); });
    }
    void fileCopyJobDidEncounterErrorCopyingFile(CVFileCopyJob* job, const Error& error,
                                                 const std::shared_ptr<CVCopyFile>& file) override
    {
        next([&](auto& d) { d.fileCopyJobDidEncounterErrorCopyingFile(job, error, file); });
    }
    void fileCopyJobDidEncounterError(CVFileCopyJob* job, const Error& error) override
    {
        if (forwards()) {
            m_next->fileCopyJobDidEncounterError(job, error);
            return;
        }
        withRow([&](auto& row) { row.showError(error); });
    }
    void fileImportJobWillReplaceFile(CVFileCopyJob* job, const std::shared_ptr<CVCopyFile>& file) override
    {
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
        next([&](auto& d) { d.fileImportJobDidStartRemovingOriginalFiles(job); });
    }
    void fileImportJobDidFinishRemovingOriginalFiles(CVFileCopyJob* job) override
    {
        next([&](auto& d) { d.fileImportJobDidFinishRemovingOriginalFiles(job); });
    }
    void fileCopyJobDidCancel(CVFileCopyJob* job) override
    {
        next([&](auto& d) { d.fileCopyJobDidCancel(job); });
    }
    void fileCopyJobDidEnd(CVFileCopyJob* job) override
    {
        next([&](auto& d) { d.fileCopyJobDidEnd(job); });
    }

private:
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
    QPointer<CVFileCopyActivityItemView> m_row;
    std::shared_ptr<CVFileCopyJobDelegate> m_next;
};

namespace {

TextField* rowLabel(View* parent, const QRectF& frame, double fontSize, bool bold = false)
{
    TextField* label = TextField::labelWithString(QString());
    label->setFrame(frame);
    label->setFont(bold ? TextAttributes::boldSystemFont(fontSize) : TextAttributes::systemFont(fontSize));
    label->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    parent->addSubview(label);
    return label;
}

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

} // namespace

CVFileCopyActivityItemView::CVFileCopyActivityItemView(const QRectF& frame, QWidget* parent)
    : CVActivityItemView(frame, parent)
{
    const double width = std::max(frame.width(), 300.0);
    const QRectF box(0, 0, width, CVActivityItemViewHeight);
    const double buttonWidth = 84;
    const double textWidth = width - 40 - buttonWidth;

    m_progressView = new View(box);
    m_titleField = rowLabel(m_progressView, QRectF(20, 58, textWidth, 18), TextAttributes::systemFontSize(), true);
    m_progressBar = new ProgressIndicator(QRectF(20, 38, textWidth, 14));
    m_progressBar->setStyle(ProgressIndicator::Style::Bar);
    m_progressBar->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    m_progressView->addSubview(m_progressBar);
    m_statusField = rowLabel(m_progressView, QRectF(20, 14, textWidth, 16), TextAttributes::smallSystemFontSize());
    m_stopButton = rowButton(m_progressView, localizedString(QStringLiteral("Stop")),
                             QRectF(width - 20 - buttonWidth + 10, 32, buttonWidth - 10, 24), this,
                             QStringLiteral("stop:"));

    m_questionView = new View(box);
    m_questionField = rowLabel(m_questionView, QRectF(20, 44, width - 40, 34), TextAttributes::systemFontSize());
    rowButton(m_questionView, localizedString(QStringLiteral("Skip")), QRectF(width - 200, 10, 84, 24), this,
              QStringLiteral("skipConflicts:"));
    rowButton(m_questionView, localizedString(QStringLiteral("Replace")), QRectF(width - 104, 10, 84, 24), this,
              QStringLiteral("replaceConflicts:"));

    m_errorView = new View(box);
    m_errorField = rowLabel(m_errorView, QRectF(20, 44, width - 40, 34), TextAttributes::systemFontSize());
    rowButton(m_errorView, localizedString(QStringLiteral("OK")), QRectF(width - 104, 10, 84, 24), this,
              QStringLiteral("dismissError:"));

    for (View* view : {m_progressView, m_questionView, m_errorView}) {
        view->setParent(this);
        view->hide();
    }
    setContentView(m_progressView);
}

CVFileCopyActivityItemView::~CVFileCopyActivityItemView() = default;

CVFileCopyJob* CVFileCopyActivityItemView::copyJob() const { return dynamic_cast<CVFileCopyJob*>(job()); }

void CVFileCopyActivityItemView::setJob(Object* job)
{
    CVActivityItemView::setJob(job);
    CVFileCopyJob* copy = copyJob();
    if (!copy)
        return;
    // A follower of a row (the run before conflicts were answered) is replaced, any other kept.
    std::shared_ptr<CVFileCopyJobDelegate> previous = copy->delegate();
    if (dynamic_cast<Follower*>(previous.get()))
        previous = nullptr;
    m_follower = std::make_shared<Follower>(this, std::move(previous));
    copy->setDelegate(m_follower);
    showProgress();
}

QString CVFileCopyActivityItemView::titleText() const { return m_titleField->stringValue(); }
QString CVFileCopyActivityItemView::statusText() const { return m_statusField->stringValue(); }
double CVFileCopyActivityItemView::progressValue() const { return m_progressBar->doubleValue(); }
bool CVFileCopyActivityItemView::isProgressIndeterminate() const { return m_progressBar->isIndeterminate(); }

void CVFileCopyActivityItemView::showProgress(const QString& file)
{
    CVFileCopyJob* copy = copyJob();
    if (!copy)
        return;
    const quint64 total = copy->numberOfFilesToCopy();
    const quint64 done = std::min(copy->numberOfFilesCopied(), total);
    m_titleField->setStringValue(copy->isFileImportJob() ? localizedString(QStringLiteral("Importing Files"))
                                                         : localizedString(QStringLiteral("Copying Files")));
    if (total == 0) {
        // Not counted yet: the bar runs until the job knows how much there is.
        m_progressBar->setIndeterminate(true);
        m_progressBar->startAnimation(this);
        m_statusField->setStringValue(localizedString(QStringLiteral("Preparing…")));
    } else {
        m_progressBar->stopAnimation(this);
        m_progressBar->setIndeterminate(false);
        m_progressBar->setMinValue(0);
        m_progressBar->setMaxValue(double(total));
        m_progressBar->setDoubleValue(double(done));
        QString status = localizedString(QStringLiteral("%1 of %2 files")).arg(done).arg(total);
        if (!file.isEmpty())
            status += QStringLiteral(" — ") + QFileInfo(file).fileName();
        m_statusField->setStringValue(status);
    }
    setContentView(m_progressView);
}

void CVFileCopyActivityItemView::showConflicts(int count)
{
    m_questionField->setStringValue(
        count == 1 ? localizedString(QStringLiteral("An item with the same name already exists. Replace it?"))
                   : localizedString(QStringLiteral("%1 items with the same names already exist. Replace them?")).arg(count));
    setContentView(m_questionView);
    if (CVActivityView* view = activityView())
        view->requestUserAttention();
}

void CVFileCopyActivityItemView::showError(const Error& error)
{
    m_progressBar->stopAnimation(this);
    m_errorField->setStringValue(error.localizedDescription());
    setContentView(m_errorView);
    if (CVActivityView* view = activityView())
        view->requestUserAttention();
}

void CVFileCopyActivityItemView::stop(QObject*)
{
    if (CVFileCopyJob* copy = copyJob())
        copy->cancel();
    m_stopButton->setEnabled(false);
}

void CVFileCopyActivityItemView::answerConflicts(bool replace)
{
    CVFileCopyJob* copy = copyJob();
    if (!copy)
        return;
    const CVFileCopyJob::Conflicts conflicts = *copy->conflicts();
    for (const std::shared_ptr<CVCopyFile>& node : conflicts) {
        if (replace)
            copy->resolveConflict(node);
        else
            copy->removeConflict(node);
    }
    // The job runs again with the answers; the new run takes this one's place (and this row).
    std::shared_ptr<CVFileCopyJob> next = copy->copy();
    std::shared_ptr<void> keep = copy->shared_from_this();
    setJob(next.get());
    CVFileCopyManager::sharedManager().replaceJob(copy, next);
}

void CVFileCopyActivityItemView::replaceConflicts(QObject*) { answerConflicts(true); }
void CVFileCopyActivityItemView::skipConflicts(QObject*) { answerConflicts(false); }

void CVFileCopyActivityItemView::dismissError(QObject*)
{
    if (CVFileCopyJob* copy = copyJob())
        CVFileCopyManager::sharedManager().removeJob(copy);
}
