#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace platform {

class Alert;
class PrintOperation;
class SavePanel;
class Toolbar;
class Window;

// Everything that asks the user passes through the presenter: alerts (modal or as sheets), open and save
// panels, sheets of the program's own windows, the font and colour panels and the toolbar's customisation
// palette. The installed presenter shows them on screen; tests install a ScriptedPresenter that answers
// from a script, so every flow that asks the user runs headless.
class Presenter {
public:
    virtual ~Presenter() = default;

    static Presenter& shared();
    // Installs presenter (null: the on-screen one again) and hands back the one it replaces.
    static std::unique_ptr<Presenter> install(std::unique_ptr<Presenter> presenter);

    // Answers the button code (1000, 1001, 1002, ...).
    virtual qint64 runAlert(Alert& alert) = 0;
    virtual void beginAlertSheet(Alert& alert, Window& window, std::function<void(qint64 code)> done) = 0;
    // Answers OK (1) with the panel's chosen URLs set, or Cancel (0).
    virtual qint64 runSavePanel(SavePanel& panel) = 0;
    virtual void beginSavePanelSheet(SavePanel& panel, Window& window, std::function<void(qint64 code)> done) = 0;
    // A program window attached as a sheet; it ends through Window::endSheet.
    virtual void presentSheet(Window& sheet, Window& parent) = 0;
    // A panel such as the font or colour panel brought to the front.
    virtual void showPanel(Window& panel) = 0;
    // The print panel for operation (on window when given): answers OK (1) with the operation's print
    // info as chosen, or Cancel (0). A presenter that cannot show one cancels.
    virtual qint64 runPrintPanel(PrintOperation& operation, Window* window);
    // The identifiers the user arranged, or the toolbar's own when the palette was cancelled.
    virtual QStringList runToolbarCustomization(Toolbar& toolbar) = 0;
};

} // namespace platform
