#pragma once

#include "platform/ui/panel/Presenter.h"

#include <QPointer>

#include <deque>

namespace platform {

// A presenter that shows nothing: it answers from a queue of scripted answers and records what was
// presented. An alert or panel without a scripted answer is recorded as unanswered and gets
// Application::ModalResponseAbort (-1001), which no flow takes for agreement. Sheets are answered on the
// next pass of the event loop, as a sheet the user ends would be.
class ScriptedPresenter : public Presenter {
public:
    struct Answer {
        qint64 code = 0;
        QList<QUrl> urls;
        bool suppress = false;
        QStringList toolbarIdentifiers;
    };
    struct Presentation {
        enum class Kind { Alert, AlertSheet, SavePanel, SavePanelSheet, Sheet, Panel, ToolbarCustomization, PrintPanel };
        Presentation() = default;
        explicit Presentation(Kind of) : kind(of) {}
        Kind kind = Kind::Alert;
        QString messageText;
        QString informativeText;
        QStringList buttonTitles;
        QPointer<Window> window;
        bool answered = false;
        // URLs a panel's delegate refused before an answer was taken.
        QList<QUrl> vetoed;
    };

    void answerAlert(qint64 code, bool suppress = false);
    void answerPanel(qint64 code, const QList<QUrl>& urls = {});
    void answerToolbarCustomization(const QStringList& identifiers);

    const QList<Presentation>& presentations() const { return m_presentations; }
    int unansweredCount() const;
    int pendingAnswers() const { return int(m_answers.size()); }
    void clear();

    qint64 runAlert(Alert& alert) override;
    void beginAlertSheet(Alert& alert, Window& window, std::function<void(qint64 code)> done) override;
    qint64 runSavePanel(SavePanel& panel) override;
    void beginSavePanelSheet(SavePanel& panel, Window& window, std::function<void(qint64 code)> done) override;
    void presentSheet(Window& sheet, Window& parent) override;
    void showPanel(Window& panel) override;
    QStringList runToolbarCustomization(Toolbar& toolbar) override;
    // Answers the next scripted code (answerPanel); the record's message is the job title.
    qint64 runPrintPanel(PrintOperation& operation, Window* window) override;

private:
    qint64 answerAlert(Alert& alert, Presentation& record);
    qint64 answerPanel(SavePanel& panel, qsizetype recordIndex);

    std::deque<Answer> m_answers;
    QList<Presentation> m_presentations;
};

} // namespace platform
