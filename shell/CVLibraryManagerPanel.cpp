/*
 * Turns the link files of the Libraries folder into rows, publishes them under the key "libraries"
 * and lets bindings carry them through the array controller to the table. The constructor fills
 * the rows before it loads the window, and the destructor cuts observers and bindings before the
 * rows are freed. Rows enter and leave only through insertObject and
 * removeObjectFromLibrariesAtIndex, which tell the observers. A modal run starts in runModal and
 * ends in endModalRun, reached from the Switch and Close actions or from the window's own closing;
 * m_endingRun keeps the last of these from reporting a second result.
 */
#include "shell/CVLibraryManagerPanel.h"

#include "model/CVLibraryFile.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/FileManager.h"
#include "platform/data/LinkRecord.h"
#include "platform/ui/app/Application.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "shell/CVAppController.h"
#include "shell/CVLibrariesArrayController.h"
#include "shell/CVLibraryFileTableCell.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Holds the table and keeps it filling the view.
class TableHost : public platform::View {
public:
    // setParent hands the table to Qt's parent ownership, so m_table is only a borrowed pointer
    // and is not deleted here.
    TableHost(const QRectF& frame, QWidget* table)
        : View(frame)
        , m_table(table)
    {
        table->setParent(this);
        table->setGeometry(rect());
    }

protected:
    // No layout manages the table, so its geometry is copied by hand each time the host changes
    // size.
    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        m_table->setGeometry(rect());
    }

private:
    QWidget* m_table;
};

// A button of the window's bottom rows, kept at the side the mask says when the window is resized.
platform::Button* makeButton(platform::View* content, const QRectF& frame, const QString& title, QObject* target,
                             const QString& action, unsigned autoresizingMask)
{
    auto* button = new platform::Button(frame);
    // The title is the lookup key for the translation, so callers pass the untranslated text.
    button->setTitle(platform::localizedString(title));
    button->setTarget(target);
    button->setAction(action);
    button->setAutoresizingMask(autoresizingMask);
    content->addSubview(button);
    return button;
}

} // namespace

CVLibraryManagerPanel::CVLibraryManagerPanel()
    : m_librariesController(std::make_unique<CVLibrariesArrayController>(this))
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const QString folder = manager.librariesPath();
    const QString current = manager.libraryFilename();
    if (!folder.isEmpty()) {
        const std::optional<QStringList> names = platform::FileManager::defaultManager().contentsOfDirectory(folder);
        // A folder that cannot be listed gives no value and is treated like an empty one: the
        // panel then starts without rows.
        QStringList sorted = names.value_or(QStringList());
        // addLibrary appends, so sorting the names first is what puts the rows into file name
        // order.
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return HSExtensions::filenameCompare(a, b) < 0; });
        for (const QString& name : sorted) {
            // suffix() is the text after the last dot, without the dot, and the comparison is
            // case-sensitive: "a.b.c" is judged by "c" alone.
            if (QFileInfo(name).suffix() != CVLibraryManager::CVLibraryFileType)
                continue;
            const QString aliasPath = QDir(folder).filePath(name);
            if (!platform::LinkRecord::isLinkFile(aliasPath))
                continue;
            std::unique_ptr<CVLibraryFile> row = CVLibraryFile::libraryFileWithAliasFilePath(aliasPath);
            // A link that no longer resolves is not listed; its file stays.
            const QString path = row->path();
            if (path.isEmpty() || !QFileInfo::exists(path))
                continue;
            // The mark has to be set before the next line moves the row away, since row is null
            // after that.
            row->setIsCurrent(row->isLibraryAtPath(current));
            addLibrary(std::move(row));
        }
    }
    // The callback captures this, so the registration must not outlive the panel; the destructor
    // removes it first.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, CVAppController::CVActiveLibraryDidChangeNotification, nullptr,
        [this](const platform::Notification&) { activeLibraryDidChange(); });
    // Loading the window binds the list and selects the open library.
    window();
}

CVLibraryManagerPanel::~CVLibraryManagerPanel()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // window() loads the window on demand, so the check keeps the destructor from building one
    // just to clear its delegate.
    if (isWindowLoaded())
        window()->setDelegate(nullptr);
    // The table's bindings and its delegate both refer to the controller, so they are cut while it
    // still exists.
    if (m_librariesTable) {
        platform::unbindAll(m_librariesTable);
        m_librariesTable->setDelegate(nullptr);
    }
    // The controller observes the rows: it goes first.
    platform::unbindAll(m_librariesController.get());
    m_librariesController.reset();
    // By now the controller, which was bound to "libraries", is gone, and the rows can be freed
    // without anyone observing them.
    platform::unbindAll(this);
    m_libraries.clear();
    m_removed.clear();
}

// Runs when the window is first asked for and relies on m_librariesController, which the
// constructor's initializer list has already made. Ownership of the window passes to the caller,
// while the table and the checkbox are also kept as plain pointers.
std::unique_ptr<platform::Window> CVLibraryManagerPanel::makeWindow()
{
    auto window = std::make_unique<platform::Window>(
        QRectF(0, 0, 520, 340), platform::Window::Titled | platform::Window::Closable | platform::Window::Resizable);
    window->setTitle(platform::localizedString(QStringLiteral("Libraries")));
    window->setMinSize(QSizeF(420, 260));
    platform::View* content = window->contentView();
    CVLibrariesArrayController* controller = m_librariesController.get();

    m_librariesTable = new platform::TableView;
    m_librariesTable->setHeaderHidden(true);
    m_librariesTable->setRowHeight(40);
    m_librariesTable->setAllowsMultipleSelection(false);
    m_librariesTable->setAllowsEmptySelection(false);
    auto column = std::make_unique<platform::TableColumn>(QStringLiteral("library"),
                                                          platform::localizedString(QStringLiteral("Library")));
    // Names are not edited in place; a rename goes through the Rename button's action.
    column->setEditable(false);
    column->setWidth(478);
    column->setDataCell(std::make_unique<CVLibraryFileTableCell>());
    m_librariesTable->addTableColumn(std::move(column));
    // In the 520 by 340 window this leaves 20 at the right (20 + 480 = 500) and 20 at the top (92
    // + 228 = 320). The host takes up both width and height changes, so these margins stay the
    // same.
    auto* host = new TableHost(QRectF(20, 92, 480, 228), m_librariesTable);
    host->setAutoresizingMask(platform::View::WidthSizable | platform::View::HeightSizable);
    content->addSubview(host);

    // The mask names the margins that may grow. A free MaxX margin keeps a button at the left, a
    // free MinX margin keeps it at the right, and the free MaxY margin keeps both rows at the
    // bottom.
    const unsigned left = platform::View::MaxXMargin | platform::View::MaxYMargin;
    const unsigned right = platform::View::MinXMargin | platform::View::MaxYMargin;
    // The buttons of this row stand 4 apart: 20 + 84 = 104, and the next one starts at 108.
    makeButton(content, QRectF(20, 56, 84, 28), QStringLiteral("New…"), controller, QStringLiteral("add:"), left);
    makeButton(content, QRectF(108, 56, 84, 28), QStringLiteral("Open…"), controller, QStringLiteral("openLibrary:"), left);
    auto* renameButton = makeButton(content, QRectF(196, 56, 96, 28), QStringLiteral("Rename…"), controller,
                                    QStringLiteral("renameLibrary:"), left);
    auto* trashButton = makeButton(content, QRectF(296, 56, 134, 28), QStringLiteral("Move to Trash"), controller,
                                   QStringLiteral("remove:"), left);
    m_syncCheckbox = makeButton(content, QRectF(20, 18, 240, 20), QStringLiteral("Sync this library"), controller,
                                QStringLiteral("toggleSync:"), left);
    m_syncCheckbox->setButtonType(platform::ButtonCell::ButtonType::Switch);
    auto* closeButton = makeButton(content, QRectF(320, 12, 86, 28), QStringLiteral("Close"), this,
                                   QStringLiteral("closeWindow:"), right);
    // This is the escape character, so the Escape key closes the window; the carriage return below
    // makes Return switch.
    closeButton->setKeyEquivalent(QStringLiteral("\x1b"));
    auto* switchButton = makeButton(content, QRectF(410, 12, 90, 28), QStringLiteral("Switch"), this,
                                    QStringLiteral("switchLibrary:"), right);
    switchButton->setKeyEquivalent(QStringLiteral("\r"));

    controller->setLibrariesTable(m_librariesTable);
    controller->setSyncCheckbox(m_syncCheckbox);
    m_librariesTable->setDelegate(controller);
    // The filter is in place before the content is bound, so the first arrangement already leaves
    // out libraries in a trash.
    controller->setFilterPredicate(librariesFilterPredicate(), { QStringLiteral("isInTrash") });
    // The rows flow from the panel's "libraries" to the controller's contentArray, and from there
    // the arranged names reach the column. The key must match the one in accessors() and in the
    // change notices.
    platform::bind(controller, QStringLiteral("contentArray"), this, QStringLiteral("libraries"));
    platform::bind(m_librariesTable->tableColumnWithIdentifier(QStringLiteral("library")), QStringLiteral("value"),
                   controller, QStringLiteral("arrangedObjects.name"));
    platform::bind(m_librariesTable, QStringLiteral("selectionIndexes"), controller,
                   QStringLiteral("selectionIndexes"));
    // Rename, trash and switch follow one key, and the checkbox follows another, so it can be
    // enabled while those three are not.
    for (platform::Button* button : { renameButton, trashButton, switchButton })
        platform::bind(button, QStringLiteral("enabled"), controller, QStringLiteral("canModifySelection"));
    platform::bind(m_syncCheckbox, QStringLiteral("enabled"), controller, QStringLiteral("hasSelectedLibrary"));
    return window;
}

void CVLibraryManagerPanel::windowDidLoad()
{
    window()->setDelegate(this);
    window()->center();
    // The controller is woken only now because makeWindow has by then given it the table and the
    // checkbox.
    m_librariesController->awakeFromNib();
}

QVariantList CVLibraryManagerPanel::libraries() const
{
    // The list is built anew on each call and holds plain pointers; changing it does not change
    // the rows, and m_libraries keeps the ownership.
    QVariantList list;
    list.reserve(qsizetype(m_libraries.size()));
    for (const auto& row : m_libraries)
        list.append(platform::fromObject(row.get()));
    return list;
}

CVLibraryFile* CVLibraryManagerPanel::objectInLibrariesAtIndex(qsizetype index) const
{
    return index >= 0 && index < countOfLibraries() ? m_libraries[size_t(index)].get() : nullptr;
}

// A null row is ignored and the index is clamped, not refused: with three rows, 9 becomes 3 and
// appends, and -1 becomes 0.
void CVLibraryManagerPanel::insertObject(std::unique_ptr<CVLibraryFile> library, qsizetype index)
{
    if (!library)
        return;
    index = std::clamp<qsizetype>(index, 0, countOfLibraries());
    const QString key = QStringLiteral("libraries");
    // Both notices must enclose the change and name the same index, so the index is clamped before
    // the first one.
    willChange(platform::ChangeKind::Insertion, { index }, key);
    m_libraries.insert(m_libraries.begin() + index, std::move(library));
    didChange(platform::ChangeKind::Insertion, { index }, key);
}

void CVLibraryManagerPanel::removeObjectFromLibrariesAtIndex(qsizetype index)
{
    if (index < 0 || index >= countOfLibraries())
        return;
    const QString key = QStringLiteral("libraries");
    willChange(platform::ChangeKind::Removal, { index }, key);
    // The row is moved out before the erase so that it is still alive when observers hear of the
    // removal; it then goes to m_removed.
    std::unique_ptr<CVLibraryFile> row = std::move(m_libraries[size_t(index)]);
    m_libraries.erase(m_libraries.begin() + index);
    didChange(platform::ChangeKind::Removal, { index }, key);
    m_removed.push_back(std::move(row));
}

CVLibraryFile* CVLibraryManagerPanel::addLibrary(std::unique_ptr<CVLibraryFile> library)
{
    // The pointer is taken before ownership moves on. For a null library nothing is inserted and
    // the answer is null.
    CVLibraryFile* row = library.get();
    insertObject(std::move(library), countOfLibraries());
    return row;
}

platform::PredicatePtr CVLibraryManagerPanel::librariesFilterPredicate()
{
    // Parsed on the first call and shared by later ones.
    static const platform::PredicatePtr predicate = platform::Predicate::predicateWithFormat(QStringLiteral("isInTrash == NO"));
    return predicate;
}

CVLibraryFile* CVLibraryManagerPanel::selectedLibrary() const
{
    return m_librariesController->selectedLibraryFile();
}

CVLibraryFile* CVLibraryManagerPanel::currentLibrary() const
{
    for (const auto& row : m_libraries)
        if (row->isCurrent())
            return row.get();
    return nullptr;
}

qint64 CVLibraryManagerPanel::runModal()
{
    platform::Window* panelWindow = window();
    // Rows whose trash state changed since the last run are filtered again before the window is
    // shown.
    m_librariesController->rearrangeObjects();
    return platform::Application::sharedApplication().runModalForWindow(panelWindow);
}

void CVLibraryManagerPanel::endModalRun(qint64 code)
{
    platform::Application& application = platform::Application::sharedApplication();
    // Only a run that belongs to this window is stopped. Closing the panel outside a modal run, or
    // during another window's run, leaves that run alone.
    if (application.modalWindow() == window())
        application.stopModalWithCode(code);
}

void CVLibraryManagerPanel::switchLibrary(QObject*)
{
    // While the flag is set, windowWillClose does nothing. Without it, a close notice sent during
    // orderOut would end the run with 0 before the 1 below is given.
    m_endingRun = true;
    window()->orderOut(nullptr);
    m_endingRun = false;
    endModalRun(SwitchLibraryCode);
}

void CVLibraryManagerPanel::closeWindow(QObject*)
{
    // Here the flag keeps the run from being stopped twice, as both paths would give the same
    // code.
    m_endingRun = true;
    window()->orderOut(nullptr);
    m_endingRun = false;
    endModalRun(CloseWindowCode);
}

void CVLibraryManagerPanel::windowWillClose(platform::Window*)
{
    // Reached with the flag clear when the window is closed by other means than the two actions,
    // such as its title bar; this counts as Close.
    if (!m_endingRun)
        endModalRun(CloseWindowCode);
}

void CVLibraryManagerPanel::windowDidBecomeKey(platform::Window*)
{
    // A library may have gone to the trash or come back meanwhile.
    m_librariesController->rearrangeObjects();
}

void CVLibraryManagerPanel::activeLibraryDidChange()
{
    const QString current = CVLibraryManager::sharedManager().libraryFilename();
    // Each row is compared again, so the old mark is cleared in the same pass that sets the new
    // one. Two links to the same library would both be marked, and currentLibrary would answer the
    // first.
    for (const auto& row : m_libraries)
        row->setIsCurrent(row->isLibraryAtPath(current));
    m_librariesController->rearrangeObjects();
}

const platform::KeyValueAccessors* CVLibraryManagerPanel::accessors() const
{
    // Extends the base class's table with "libraries". It is static because callers receive a
    // pointer to it.
    static const platform::Accessors<CVLibraryManagerPanel> table =
        platform::Accessors<CVLibraryManagerPanel>(WindowController::accessors())
            .property("libraries", &CVLibraryManagerPanel::libraries);
    return &table;
}
