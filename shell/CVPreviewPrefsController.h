#pragma once

#include "platform/ui/table/TableViewDataSource.h"
#include "platform/ui/table/TableViewDelegate.h"
#include "shell/CVPrefsViewController.h"

#include <memory>
#include <vector>

class CVPlugInManager;
class CVPlugInPrefsViewController;

namespace platform {
class TableView;
}

// The Previews pane: a list of sub-panes on the left and the chosen one on the right. First the General
// sub-pane of every text view, then the sub-pane of each loaded content plug-in that offers one, by the
// plug-ins' item type (plug-ins of one item type in the registry's order). The list is made with the
// pane and fixed from then on; each sub-pane's view is made when it is first shown. The reset asks
// whether to reset the sub-pane shown or all of them.
class CVPreviewPrefsController : public CVPrefsViewController, public platform::TableViewDataSource,
                                 public platform::TableViewDelegate {
    Q_OBJECT

public:
    // manager: the registry whose plug-ins give the sub-panes (null: the program's).
    explicit CVPreviewPrefsController(platform::Window* prefsWindow, CVPlugInManager* manager = nullptr);
    ~CVPreviewPrefsController() override;

    QString nibName() const override { return QStringLiteral("PreviewPrefs"); }
    QString identifier() const override { return QStringLiteral("PreviewPrefs"); }
    QString prefsTitle() const override;
    QString helpAnchor() const override { return QStringLiteral("preview_prefs"); }

    QList<CVPlugInPrefsViewController*> controllers() const;
    CVPlugInPrefsViewController* currentViewController() const { return m_currentViewController; }
    void setCurrentViewController(CVPlugInPrefsViewController* controller);

    // "Reset <title>" (1000), "Cancel" (1001) or "Reset All" (1002).
    Q_INVOKABLE void revertToInitialValues(QObject* sender) override;
    // Resets every sub-pane.
    void revertToInitialValues() override;

    platform::TableView* controllersTable() const { return m_controllersTable; }

    qsizetype numberOfRowsInTableView(platform::TableView* tableView) override;
    QVariant objectValueForTableColumn(platform::TableView* tableView, platform::TableColumn* column, qsizetype row) override;
    void willDisplayCell(platform::TableView* tableView, platform::DisplayedCell& cell, platform::TableColumn* column, qsizetype row) override;
    void selectionDidChange(platform::TableView* tableView) override;

protected:
    QWidget* loadForm() override;
    void awakeFromNib() override;

private:
    std::vector<std::unique_ptr<CVPlugInPrefsViewController>> m_controllers;
    CVPlugInPrefsViewController* m_currentViewController = nullptr;
    QPointer<platform::TableView> m_controllersTable;
    QPointer<QWidget> m_controllerViewBox;
};
