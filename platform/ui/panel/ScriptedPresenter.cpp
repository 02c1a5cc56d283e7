/*
 * Plays the user from a single queue of answers and keeps a record of each request. Alerts, save
 * panels and print panels take the front answer whatever method queued it, so answers must be
 * queued in the order the flow will ask. Toolbar customisation instead searches the queue for an
 * answer that carries identifiers. The sheet variants work out their answer at once but deliver it
 * through a zero timer, so the caller has returned before its callback runs.
 */
#include "platform/ui/panel/ScriptedPresenter.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/SavePanel.h"
#include "platform/ui/print/PrintOperation.h"
#include "platform/ui/toolbar/Toolbar.h"
#include "platform/ui/window/Window.h"

#include <QTimer>

namespace platform {

void ScriptedPresenter::answerAlert(qint64 code, bool suppress)
{
    Answer answer;
    answer.code = code;
    answer.suppress = suppress;
    m_answers.push_back(answer);
}

void ScriptedPresenter::answerPanel(qint64 code, const QList<QUrl>& urls)
{
    Answer answer;
    answer.code = code;
    answer.urls = urls;
    m_answers.push_back(answer);
}

void ScriptedPresenter::answerToolbarCustomization(const QStringList& identifiers)
{
    Answer answer;
    answer.code = 1;
    // The list should not be empty: runToolbarCustomization recognises its answers by their
    // identifiers and passes over an answer without any.
    answer.toolbarIdentifiers = identifiers;
    m_answers.push_back(answer);
}

int ScriptedPresenter::unansweredCount() const
{
    int count = 0;
    // Program sheets and shown panels take no answer from the queue and stay marked unanswered, so
    // counting them would report a gap in the script that is not there.
    for (const Presentation& presentation : m_presentations)
        if (!presentation.answered && presentation.kind != Presentation::Kind::Sheet &&
            presentation.kind != Presentation::Kind::Panel)
            ++count;
    return count;
}

void ScriptedPresenter::clear()
{
    m_answers.clear();
    m_presentations.clear();
}

qint64 ScriptedPresenter::answerAlert(Alert& alert, Presentation& record)
{
    // The texts are copied before the queue is looked at, so an alert without an answer still
    // leaves a full record to inspect.
    record.messageText = alert.messageText();
    record.informativeText = alert.informativeText();
    record.buttonTitles = alert.buttonTitles();
    if (m_answers.empty())
        return Application::ModalResponseAbort;
    const Answer answer = m_answers.front();
    m_answers.pop_front();
    record.answered = true;
    // The checkbox is set before the code is returned, so a flow that reads it after the alert
    // finds the scripted state.
    if (alert.showsSuppressionButton())
        alert.suppressionButton()->setState(answer.suppress ? 1 : 0);
    return answer.code;
}

qint64 ScriptedPresenter::runAlert(Alert& alert)
{
    m_presentations.append(Presentation{Presentation::Kind::Alert});
    return answerAlert(alert, m_presentations.last());
}

void ScriptedPresenter::beginAlertSheet(Alert& alert, Window& window, std::function<void(qint64 code)> done)
{
    Presentation record{Presentation::Kind::AlertSheet};
    record.window = &window;
    m_presentations.append(record);
    const qint64 code = answerAlert(alert, m_presentations.last());
    // The window is the timer's context object: if it is destroyed before the timer fires, Qt
    // drops the call and done does not run.
    QTimer::singleShot(0, &window, [done = std::move(done), code]() { done(code); });
}

qint64 ScriptedPresenter::answerPanel(SavePanel& panel, qsizetype recordIndex)
{
    // The panel's delegate may present an alert of its own while a choice is checked, which adds to the
    // records: the panel's record is reached by index, never held by reference.
    const auto record = [this, recordIndex]() -> Presentation& { return m_presentations[recordIndex]; };
    record().messageText = panel.message();
    // The user may choose several times: a choice the delegate refuses keeps the panel open.
    while (!m_answers.empty()) {
        // The answer is copied because pop_front destroys the element. It also leaves the queue
        // before acceptChoice runs, so an alert raised by the delegate takes the answer after it.
        const Answer answer = m_answers.front();
        m_answers.pop_front();
        if (answer.code != SavePanel::OKButton) {
            record().answered = true;
            return answer.code;
        }
        // With OK for a.txt and then OK for b.txt queued, and a delegate that refuses the first,
        // a.txt goes into vetoed, the loop runs again, and b.txt ends the panel with OK.
        if (panel.acceptChoice(answer.urls)) {
            record().answered = true;
            return SavePanel::OKButton;
        }
        record().vetoed.append(answer.urls);
    }
    // A script that runs out after a refusal ends as a cancel, like a user who gives up; one that
    // had no answer at all aborts. In both cases the record stays unanswered and unansweredCount
    // includes it.
    return record().vetoed.isEmpty() ? qint64(Application::ModalResponseAbort) : qint64(SavePanel::CancelButton);
}

qint64 ScriptedPresenter::runSavePanel(SavePanel& panel)
{
    m_presentations.append(Presentation{Presentation::Kind::SavePanel});
    return answerPanel(panel, m_presentations.size() - 1);
}

void ScriptedPresenter::beginSavePanelSheet(SavePanel& panel, Window& window, std::function<void(qint64 code)> done)
{
    Presentation record{Presentation::Kind::SavePanelSheet};
    record.window = &window;
    m_presentations.append(record);
    const qint64 code = answerPanel(panel, m_presentations.size() - 1);
    QTimer::singleShot(0, &window, [done = std::move(done), code]() { done(code); });
}

void ScriptedPresenter::presentSheet(Window& sheet, Window&)
{
    Presentation record{Presentation::Kind::Sheet};
    record.window = &sheet;
    record.messageText = sheet.title();
    m_presentations.append(record);
}

void ScriptedPresenter::showPanel(Window& panel)
{
    Presentation record{Presentation::Kind::Panel};
    record.window = &panel;
    record.messageText = panel.title();
    m_presentations.append(record);
}

QStringList ScriptedPresenter::runToolbarCustomization(Toolbar& toolbar)
{
    Presentation record{Presentation::Kind::ToolbarCustomization};
    // Answers queued ahead of the match keep their places for later alerts and panels. The
    // identifiers are copied out first, since erase invalidates the iterator.
    for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
        if (it->toolbarIdentifiers.isEmpty())
            continue;
        const QStringList identifiers = it->toolbarIdentifiers;
        m_answers.erase(it);
        record.answered = true;
        m_presentations.append(record);
        return identifiers;
    }
    m_presentations.append(record);
    return toolbar.itemIdentifiers();
}

qint64 ScriptedPresenter::runPrintPanel(PrintOperation& operation, Window* window)
{
    Presentation record{Presentation::Kind::PrintPanel};
    record.window = window;
    record.messageText = operation.jobTitle();
    if (m_answers.empty()) {
        m_presentations.append(record);
        return Application::ModalResponseAbort;
    }
    // The answer's code is all that is used here; the operation's print info is left as it was.
    const Answer answer = m_answers.front();
    m_answers.pop_front();
    record.answered = true;
    m_presentations.append(record);
    return answer.code;
}

} // namespace platform
