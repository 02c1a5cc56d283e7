/*
 * Runs a master-detail pane in which a row's index in the table is the sub-pane's index in
 * m_controllers. The constructor fills that vector, loadForm builds the table and an empty stack,
 * and awakeFromNib picks the first sub-pane. A selection in the table and a call from code both
 * end in setCurrentViewController, which keeps table, stack and current pointer in step. Resetting
 * goes to the sub-panes, either the one shown or all of them.
 */
#include "shell/CVPreviewPrefsController.h"

#include "content/CVGeneralPlugInPrefsController.h"
#include "content/CVPlugInPrefsViewController.h"
#include "content/core/CVPlugIn.h"
#include "content/core/CVPlugInManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableView.h"

#include <QHBoxLayout>
#include <QStackedLayout>

#include <algorithm>

using platform::localizedString;

namespace {

// Answers count up from 1000 in the order the buttons are added, so these two values depend on
// that order; Cancel, in between, matches neither and does nothing.
constexpr qint64 ResetShownSubPane = 1000;
constexpr qint64 ResetAllSubPanes = 1002;

} // namespace

CVPreviewPrefsController::CVPreviewPrefsController(platform::Window* prefsWindow, CVPlugInManager* manager)
    : CVPrefsViewController(prefsWindow)
{
    // Added before the plug-ins are sorted, so General stays in row 0 whatever their item types
    // are.
    m_controllers.push_back(std::make_unique<CVGeneralPlugInPrefsController>());
    QList<CVPlugIn*> plugIns = (manager ? *manager : CVPlugInManager::sharedManager()).allPlugIns();
    // A stable sort keeps equal types in registry order: plug-ins A, B, C with types 2, 1, 2 come
    // out as B, A, C.
    std::stable_sort(plugIns.begin(), plugIns.end(), [](CVPlugIn* a, CVPlugIn* b) { return a->itemType() < b->itemType(); });
    for (CVPlugIn* plugIn : std::as_const(plugIns)) {
        if (!plugIn->hasCapability(CVPlugIn::PreferencesCapability))
            continue;
        // The unique_ptr takes ownership of the controller. A plug-in may declare the capability
        // and still return null; skipping that keeps m_controllers free of nulls, which the loops
        // and table methods here rely on.
        if (std::unique_ptr<CVPlugInPrefsViewController> subPane{plugIn->prefsViewController()})
            m_controllers.push_back(std::move(subPane));
    }
}

CVPreviewPrefsController::~CVPreviewPrefsController()
{
    // The table belongs to the view, which the base destructor or the window deletes later. Until
    // then it must not reach a data source and delegate that no longer exist.
    if (m_controllersTable) {
        m_controllersTable->setDataSource(nullptr);
        m_controllersTable->setDelegate(nullptr);
    }
}

QString CVPreviewPrefsController::prefsTitle() const { return localizedString(QStringLiteral("Previews")); }

// The pointers are borrowed, in row order; the pane keeps ownership.
QList<CVPlugInPrefsViewController*> CVPreviewPrefsController::controllers() const
{
    QList<CVPlugInPrefsViewController*> list;
    for (const auto& controller : m_controllers)
        list.append(controller.get());
    return list;
}

QWidget* CVPreviewPrefsController::loadForm()
{
    auto* form = new QWidget;
    auto* row = new QHBoxLayout(form);
    row->setContentsMargins(0, 0, 0, 0);
    m_controllersTable = new platform::TableView;
    auto column = std::make_unique<platform::TableColumn>(QStringLiteral("title"));
    column->setEditable(false);
    column->setWidth(150);
    m_controllersTable->addTableColumn(std::move(column));
    m_controllersTable->setHeaderHidden(true);
    m_controllersTable->setAllowsEmptySelection(false);
    m_controllersTable->setDataSource(this);
    m_controllersTable->setDelegate(this);
    m_controllersTable->setFixedWidth(160);
    m_controllersTable->setRowHeight(22);
    row->addWidget(m_controllersTable);
    m_controllerViewBox = new QWidget;
    // Constructing the layout with the box as parent installs it there, and
    // setCurrentViewController relies on that when it casts layout() to QStackedLayout.
    new QStackedLayout(m_controllerViewBox);
    // Room for the tallest sub-pane, so the window keeps its size from one to the next.
    m_controllerViewBox->setMinimumSize(460, 400);
    row->addWidget(m_controllerViewBox, 1);
    m_controllersTable->reloadData();
    return form;
}

void CVPreviewPrefsController::awakeFromNib()
{
    m_controllersTable->selectRowIndexes({0});
    // If selecting row 0 has already led here through selectionDidChange, this call returns at
    // once; if not, it shows the first sub-pane itself.
    if (!m_controllers.empty())
        setCurrentViewController(m_controllers.front().get());
}

// Expects a controller from this pane's own list, since its position there becomes the table row.
void CVPreviewPrefsController::setCurrentViewController(CVPlugInPrefsViewController* controller)
{
    // Without the box there is nowhere to show a view, so a selection arriving before loadForm has
    // made it is ignored. The check for the current controller also ends the loop between table
    // and pane.
    if (!controller || controller == m_currentViewController || !m_controllerViewBox)
        return;
    auto* stack = static_cast<QStackedLayout*>(m_controllerViewBox->layout());
    QWidget* shown = controller->view();
    // indexOf gives -1 for a view not yet in the stack, so each view is added once and only raised
    // on later visits.
    if (stack->indexOf(shown) < 0)
        stack->addWidget(shown);
    stack->setCurrentWidget(shown);
    // Must be set before the row is selected below: the selection can call back into this method,
    // which then finds the controller already current and stops.
    m_currentViewController = controller;
    const auto found = std::find_if(m_controllers.begin(), m_controllers.end(), [&](const auto& c) { return c.get() == controller; });
    const qsizetype row = found - m_controllers.begin();
    if (m_controllersTable && m_controllersTable->selectedRow() != row)
        m_controllersTable->selectRowIndexes({row});
}

qsizetype CVPreviewPrefsController::numberOfRowsInTableView(platform::TableView*) { return qsizetype(m_controllers.size()); }

QVariant CVPreviewPrefsController::objectValueForTableColumn(platform::TableView*, platform::TableColumn*, qsizetype row)
{
    return row >= 0 && row < qsizetype(m_controllers.size()) ? m_controllers[size_t(row)]->title() : QString();
}

void CVPreviewPrefsController::willDisplayCell(platform::TableView*, platform::DisplayedCell& cell, platform::TableColumn*, qsizetype row)
{
    if (row >= 0 && row < qsizetype(m_controllers.size()))
        cell.image = m_controllers[size_t(row)]->iconImage().resized(QSizeF(16, 16)).bitmap();
}

void CVPreviewPrefsController::selectionDidChange(platform::TableView* tableView)
{
    const qsizetype row = tableView->selectedRow();
    // With no valid row selected, the sub-pane on show stays as it is.
    if (row >= 0 && row < qsizetype(m_controllers.size()))
        setCurrentViewController(m_controllers[size_t(row)].get());
}

void CVPreviewPrefsController::revertToInitialValues(QObject*)
{
    const QString shownTitle = m_currentViewController ? m_currentViewController->title() : QString();
    auto* alert = new platform::Alert;
    alert->setMessageText(platform::formatString(
        localizedString(QStringLiteral("Do you want to reset just the %@ preferences or all preview preferences?")), shownTitle));
    alert->setInformativeText(localizedString(QStringLiteral("The preferences will be reset to their original values. This cannot be undone.")));
    alert->addButtonWithTitle(platform::formatString(localizedString(QStringLiteral("Reset %@")), shownTitle));
    alert->addButtonWithTitle(localizedString(QStringLiteral("Cancel")));
    alert->addButtonWithTitle(localizedString(QStringLiteral("Reset All")));
    QPointer<CVPreviewPrefsController> self(this);
    // Remembers the sub-pane named in the question, so "Reset" applies to that one even if another
    // is current when the answer comes. Should it be gone by then, nothing is reset.
    QPointer<CVPlugInPrefsViewController> shown(m_currentViewController);
    alert->beginSheetModalForWindow(prefsWindow(), [self, shown](platform::Alert* sheet, qint64 code, const QVariant&) {
        sheet->deleteLater();
        if (!self)
            return;
        if (code == ResetShownSubPane && shown)
            shown->revertToInitialValues();
        else if (code == ResetAllSubPanes)
            self->revertToInitialValues();
    });
}

// Covers sub-panes whose views were never opened, since the reset goes to the controllers.
void CVPreviewPrefsController::revertToInitialValues()
{
    for (const auto& controller : m_controllers)
        controller->revertToInitialValues();
}
