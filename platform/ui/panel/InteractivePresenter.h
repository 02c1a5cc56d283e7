#pragma once

#include "platform/ui/panel/Presenter.h"

namespace platform {

// The presenter that shows everything on screen: alerts in their own windows (modal runs on a nested
// event loop, sheets window-modal on their window), file dialogs for open and save panels.
class InteractivePresenter : public Presenter {
public:
    qint64 runAlert(Alert& alert) override;
    void beginAlertSheet(Alert& alert, Window& window, std::function<void(qint64 code)> done) override;
    qint64 runSavePanel(SavePanel& panel) override;
    void beginSavePanelSheet(SavePanel& panel, Window& window, std::function<void(qint64 code)> done) override;
    void presentSheet(Window& sheet, Window& parent) override;
    void showPanel(Window& panel) override;
    QStringList runToolbarCustomization(Toolbar& toolbar) override;
    qint64 runPrintPanel(PrintOperation& operation, Window* window) override;
};

} // namespace platform
