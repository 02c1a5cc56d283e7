/*
 * Builds the Labels window in code and joins its views to a CVLabelsArrayController, which does
 * the work behind them. makeWindow creates that controller first, then the views that name it as
 * target or delegate, then hands it the views and sets up the bindings. windowDidLoad starts it
 * with awakeFromNib, which needs those views in place. Closing goes through its commitEditing, and
 * the destructor undoes the links before the controller is destroyed.
 */
#include "search/CVLabelController.h"

#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/core/LocalizedString.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "search/CVLabelPreviewTableCell.h"
#include "search/CVLabelsArrayController.h"

#include <QKeyEvent>

namespace {

// The labels list: Delete and Forward Delete ask its controller to remove the selected label.
class LabelsTableView : public platform::TableView {
public:
    explicit LabelsTableView(CVLabelsArrayController* controller)
        : m_controller(controller)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Both keys are accepted here even when nothing is selected, so neither reaches the
        // table's own key handling; other keys pass on to it.
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            m_controller->tableViewDeleteSelection(this);
            event->accept();
            return;
        }
        TableView::keyPressEvent(event);
    }

private:
    CVLabelsArrayController* m_controller;
};

// Holds the table and keeps it filling the view.
class LabelsTableHost : public platform::View {
public:
    LabelsTableHost(const QRectF& frame, QWidget* table)
        : View(frame)
        , m_table(table)
    {
        // The host becomes the table's Qt parent and so deletes it; m_table is a plain pointer
        // that lives as long as the host.
        table->setParent(this);
        table->setGeometry(rect());
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The table has no autoresizing mask of its own, so this is what makes it follow the host
        // when the window grows.
        View::resizeEvent(event);
        m_table->setGeometry(rect());
    }

private:
    QWidget* m_table;
};

// Adds a button whose action is a selector string such as "add:", sent to the target. The flexible
// right and top margins keep it at a fixed distance from the window's lower left corner.
platform::Button* makeLabelsButton(platform::View* content, const QRectF& frame, const QString& title, QObject* target,
                                   const QString& action)
{
    auto* button = new platform::Button(frame);
    button->setTitle(title);
    button->setTarget(target);
    button->setAction(action);
    button->setAutoresizingMask(platform::View::MaxXMargin | platform::View::MaxYMargin);
    content->addSubview(button);
    return button;
}

} // namespace

CVLabelController::CVLabelController() = default;

CVLabelController::~CVLabelController()
{
    // window() is asked for only when a window was loaded. The delegate is this object, so it must
    // be cleared before the object goes.
    if (isWindowLoaded())
        window()->setDelegate(nullptr);
    // The table belongs to the window, while its delegate is a member destroyed right after this
    // body runs. Its bindings and delegate are cut first, so that nothing calls a dead controller.
    if (m_labelsArrayController && m_labelsArrayController->labelsTable()) {
        platform::unbindAll(m_labelsArrayController->labelsTable());
        m_labelsArrayController->labelsTable()->setDelegate(nullptr);
    }
    if (m_labelsArrayController)
        platform::unbindAll(m_labelsArrayController.get());
    platform::unbindAll(this);
}

CVLibrary* CVLabelController::library()
{
    // A null answer is not kept: the next call asks the manager again. Once a library is found it
    // stays, even if the manager later has another.
    if (!m_library)
        m_library = CVLibraryManager::sharedManager().library();
    return m_library;
}

std::unique_ptr<platform::Window> CVLabelController::makeWindow()
{
    // Comes before the views, because the table takes the controller in its constructor and the
    // buttons, name field and colour well take it as their target.
    m_labelsArrayController = std::make_unique<CVLabelsArrayController>(library());
    CVLabelsArrayController* controller = m_labelsArrayController.get();

    auto window = std::make_unique<platform::Window>(
        QRectF(0, 0, 420, 300), platform::Window::Titled | platform::Window::Closable | platform::Window::Resizable);
    window->setTitle(platform::localizedString(QStringLiteral("Labels")));
    window->setMinSize(QSizeF(380, 220));
    platform::View* content = window->contentView();

    auto* table = new LabelsTableView(controller);
    table->setHeaderHidden(true);
    table->setRowHeight(20);
    // The controller works on the first selected label alone, so the table must not offer more
    // than one.
    table->setAllowsMultipleSelection(false);
    table->setAllowsEmptySelection(true);
    auto column = std::make_unique<platform::TableColumn>(QStringLiteral("name"), platform::localizedString(QStringLiteral("Name")));
    column->setEditable(false);
    column->setWidth(178);
    column->setDataCell(std::make_unique<CVLabelPreviewTableCell>());
    table->addTableColumn(std::move(column));
    // Frames count y from the bottom: the host covers 52 to 280 of the 300 high content, above the
    // buttons at 18. Its height follows the window and its width stays 180, just wider than the
    // 178 column.
    auto* host = new LabelsTableHost(QRectF(20, 52, 180, 228), table);
    host->setAutoresizingMask(platform::View::HeightSizable | platform::View::MaxXMargin);
    content->addSubview(host);

    makeLabelsButton(content, QRectF(20, 18, 32, 26), QStringLiteral("+"), controller, QStringLiteral("add:"));
    auto* removeButton = makeLabelsButton(content, QRectF(56, 18, 32, 26), QStringLiteral("-"), controller, QStringLiteral("remove:"));

    // Flexible bottom and right margins: these views keep their distance from the top and the left
    // edge.
    const unsigned topRight = platform::View::MinYMargin | platform::View::MaxXMargin;
    auto* nameLabel = platform::TextField::labelWithString(platform::localizedString(QStringLiteral("Name:")));
    nameLabel->setFrame(QRectF(216, 256, 190, 18));
    nameLabel->setAutoresizingMask(topRight);
    content->addSubview(nameLabel);
    auto* nameField = new platform::TextField(QRectF(216, 230, 184, 22));
    nameField->setEditable(true);
    nameField->setBezeled(true);
    nameField->setDrawsBackground(true);
    nameField->setBackgroundColor(platform::Color::textBackgroundColor());
    nameField->setTarget(controller);
    // The action and the delegate's end of editing both lead to takeName. It writes a name only
    // when it differs from the stored one, so a second call for the same edit changes nothing.
    nameField->setAction(QStringLiteral("takeName:"));
    nameField->setDelegate(controller);
    nameField->setAutoresizingMask(topRight);
    content->addSubview(nameField);

    auto* colorLabel = platform::TextField::labelWithString(platform::localizedString(QStringLiteral("Color:")));
    colorLabel->setFrame(QRectF(216, 200, 190, 18));
    colorLabel->setAutoresizingMask(topRight);
    content->addSubview(colorLabel);
    auto* colorPopup = new platform::PopUpButton(QRectF(216, 170, 130, 26), false);
    colorPopup->setAutoresizingMask(topRight);
    content->addSubview(colorPopup);
    auto* colorWell = new platform::ColorWell(QRectF(352, 170, 48, 26));
    colorWell->setTarget(controller);
    colorWell->setAction(QStringLiteral("takeColorFromWell:"));
    colorWell->setAutoresizingMask(topRight);
    content->addSubview(colorWell);

    // awakeFromNib fills the table, the name field and the colour menu, so these must be set
    // before windowDidLoad runs.
    controller->setWindow(window.get());
    controller->setLabelsTable(table);
    controller->setNameField(nameField);
    controller->setColorPopup(colorPopup);
    controller->setColorWell(colorWell);
    table->setDelegate(controller);
    table->setDoubleAction([controller](platform::TableView* view) { controller->rowDoubleClicked(view); });
    // The column shows the name of each arranged object, so the rows follow the controller's
    // sorted order; the colour does not come by binding but from willDisplayDataCell.
    platform::bind(table->tableColumnWithIdentifier(QStringLiteral("name")), QStringLiteral("value"), controller,
                   QStringLiteral("arrangedObjects.name"));
    platform::bind(table, QStringLiteral("selectionIndexes"), controller, QStringLiteral("selectionIndexes"));
    platform::bind(removeButton, QStringLiteral("enabled"), controller, QStringLiteral("canRemove"));
    return window;
}

void CVLabelController::windowDidLoad()
{
    window()->setDelegate(this);
    window()->center();
    // Runs last, as it selects the first row and shows its label in the views that makeWindow
    // handed over.
    m_labelsArrayController->awakeFromNib();
}

bool CVLabelController::windowShouldClose(platform::Window*)
{
    // A false answer keeps the window open with the edit still pending. Without a controller there
    // is nothing to commit and the window may close.
    return !m_labelsArrayController || m_labelsArrayController->commitEditing();
}

std::optional<platform::UndoManager*> CVLabelController::windowWillReturnUndoManager(platform::Window*)
{
    platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().managedObjectContext();
    // Without a context the optional still holds a value, a null manager; it is never returned
    // empty.
    return context ? context->undoManager() : nullptr;
}
