#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVTag.h"
#include "model/CVTrashFolder.h"
#include "platform/binding/ObjectController.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/cell/ButtonCell.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/view/DisappearingItemEffect.h"
#include "platform/ui/view/Event.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/Window.h"
#include "shell/CVGroupInspectorPanel.h"
#include "shell/CVGroupsController.h"
#include "shell/CVLibraryController.h"
#include "tests/shell/AppControllerFixture.h"
#include "util/ui/CVOutlineView.h"
#include "util/ui/CVGroupIconView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPainter>

using namespace platform;

namespace {

QImage squareImage(const QColor& colour, int side = 64)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QByteArray iconFamilyData(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "icns");
    writer.write(image);
    return data;
}

Event keyDown(char16_t character)
{
    const QString characters = QString(QChar(character));
    return Event::keyEvent(Event::Type::KeyDown, QPointF(), 0, 0, nullptr, characters, characters, false, 0);
}

bool noPuffLeft()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<DisappearingItemEffect*>(widget))
            return false;
    return true;
}

} // namespace

class GroupInspectorPanelTest : public AppControllerFixture {
protected:
    void SetUp() override
    {
        AppControllerFixture::SetUp();
        launchOn(newLibraryPath(QStringLiteral("Inspector")));
        libraryWindow = controller->libraryController();
        ASSERT_NE(libraryWindow, nullptr);
        groups = libraryWindow->groupsController();
        presenter->clear();
        Pasteboard::generalPasteboard().clearContents();
    }

    void TearDown() override
    {
        test::runUntil(noPuffLeft);
        Pasteboard::generalPasteboard().clearContents();
        AppControllerFixture::TearDown();
    }

    static CVLibrary* library() { return CVLibraryManager::sharedManager().library(); }
    static ManagedObjectContext* context() { return CVLibraryManager::sharedManager().managedObjectContext(); }

    CVGroupInspectorPanel* showInspector()
    {
        libraryWindow->showGroupInspector(nullptr);
        return libraryWindow->groupInspectorPanel();
    }

    CVItemTypeGroup* itemTypeGroup()
    {
        for (CVGroup* group : library()->groups())
            if (auto* typeGroup = dynamic_cast<CVItemTypeGroup*>(group))
                return typeGroup;
        return nullptr;
    }

    // Starts editing field and types text into its editor, as the user does.
    static void type(Window* window, TextField* field, const QString& text)
    {
        window->makeFirstResponder(field);
        ASSERT_NE(field->currentEditor(), nullptr);
        field->currentEditor()->setText(text);
    }

    CVLibraryController* libraryWindow = nullptr;
    CVGroupsController* groups = nullptr;
};

// The panel shows what the list selects, with the header and options of the group's kind, and keeps its
// top edge while it grows and shrinks to header plus options.
TEST_F(GroupInspectorPanelTest, FollowsTheSelectionWithTheViewsOfTheGroupsKind)
{
    CVFolder* folder = groups->newFolder();
    CVGroup* plain = groups->newGroup();
    ASSERT_TRUE(folder && plain);
    CVGroupInspectorPanel* panel = showInspector();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->window()->frameAutosaveName(), QStringLiteral("CVGroupInspector"));
    // Opened for the first time, it stands across the middle of the screen.
    const QRectF screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(panel->window()->frame().center().x(), screen.center().x(), 1.0);
    const double headerHeight = panel->headerBox()->frame().height();
    const double top = panel->window()->frame().y() + panel->window()->frame().height();

    struct Case {
        const char* what;
        CVGroup* group;
        View* header;
        View* options;
    };
    const QList<Case> cases = {
        {"a folder", folder, panel->headerView(), panel->folderView()},
        {"a plain group after the folder", plain, panel->headerView(), panel->groupView()},
        {"the library group", library()->libraryGroup(), panel->headerView(), panel->systemGroupView()},
        {"an item-type group", itemTypeGroup(), panel->headerView(), panel->systemGroupView()},
        {"the trash", library()->trashFolder(), panel->noOptionsHeaderView(), nullptr},
        {"nothing", nullptr, panel->noSelectionHeaderView(), nullptr},
        {"a folder again", folder, panel->headerView(), panel->folderView()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.group)
            groups->selectGroup(c.group);
        else
            groups->groupsOutline()->deselectAll();
        EXPECT_EQ(libraryWindow->selectedGroup(), c.group);
        EXPECT_EQ(panel->selectedGroup(), c.group);
        EXPECT_EQ(panel->shownHeaderView(), c.header);
        EXPECT_EQ(panel->shownOptionsView(), c.options);
        const QRectF content = panel->window()->contentRectForFrameRect(panel->window()->frame());
        EXPECT_DOUBLE_EQ(content.height(), headerHeight + (c.options ? c.options->frame().height() : 0.0));
        EXPECT_DOUBLE_EQ(panel->window()->frame().y() + panel->window()->frame().height(), top);
        if (c.group && c.header == panel->headerView()) {
            EXPECT_EQ(panel->nameField()->stringValue(), c.group->name());
        }
    }

    // The tags list selects nothing the panel inspects yet; a tag shows the header without options.
    libraryWindow->showTags(nullptr);
    EXPECT_EQ(panel->selectedGroup(), nullptr);
    EXPECT_EQ(panel->shownHeaderView(), panel->noSelectionHeaderView());
    CVTag* tag = CVTag::tagWithName(QStringLiteral("Travel"), context());
    panel->setSelectedGroup(tag);
    EXPECT_EQ(panel->shownHeaderView(), panel->noOptionsHeaderView());
    EXPECT_EQ(panel->shownOptionsView(), nullptr);
    EXPECT_DOUBLE_EQ(panel->window()->contentRectForFrameRect(panel->window()->frame()).height(), headerHeight);
    libraryWindow->showGroups(nullptr);

    // The library window's close takes the panel with it (shown again: the tags list closed it).
    ASSERT_EQ(showInspector(), panel);
    ASSERT_TRUE(panel->window()->isVisible());
    libraryWindow->close();
    EXPECT_FALSE(panel->window()->isVisible());
}

// Name, tags, comments and the folder's subfolder switch go to the group through their bindings; typing
// in progress is committed when the selection moves on, and the edits undo with the library's.
TEST_F(GroupInspectorPanelTest, EditsReachTheGroupAndUndoWithTheLibrary)
{
    CVFolder* folder = groups->newFolder();
    CVGroup* plain = groups->newGroup();
    CVGroupInspectorPanel* panel = showInspector();
    Window* window = panel->window();
    EXPECT_EQ(window->undoManager(), context()->undoManager());

    groups->selectGroup(plain);
    type(window, panel->nameField(), QStringLiteral("Holidays"));
    window->endEditingFor(nullptr);
    EXPECT_EQ(plain->name(), QStringLiteral("Holidays"));

    TokenField* tags = panel->groupOptions().tagsField;
    type(window, tags, QStringLiteral("beach, summer"));
    window->endEditingFor(nullptr);
    EXPECT_EQ(plain->tagsString(), QStringLiteral("beach,summer"));

    // Still typing when another group is selected: the text belongs to the group typed into.
    type(window, panel->groupOptions().commentsField, QStringLiteral("Pictures of 2026"));
    groups->selectGroup(folder);
    EXPECT_EQ(plain->comments(), QStringLiteral("Pictures of 2026"));
    EXPECT_TRUE(folder->comments().isEmpty());
    EXPECT_FALSE(panel->groupController()->isEditing());

    Button* subfolders = panel->folderOptions().autoTagSubfoldersCheckbox;
    EXPECT_EQ(subfolders->state(), ButtonCell::OffState);
    subfolders->setState(ButtonCell::OnState);
    panel->takeValueFromControl(subfolders);
    EXPECT_TRUE(folder->autoTagSubfolders());
    // A change made elsewhere shows in the panel.
    folder->setAutoTagSubfolders(false);
    EXPECT_EQ(subfolders->state(), ButtonCell::OffState);

    // Closing commits what is being typed.
    type(window, panel->folderOptions().commentsField, QStringLiteral("Work"));
    EXPECT_TRUE(panel->windowShouldClose(window));
    EXPECT_EQ(folder->comments(), QStringLiteral("Work"));

    // A name the folder refuses keeps the panel open with the edit, and says why.
    const QString folderName = folder->name();
    presenter->clear();
    type(window, panel->nameField(), QStringLiteral(".secret"));
    EXPECT_FALSE(panel->windowShouldClose(window));
    EXPECT_EQ(folder->name(), folderName);
    EXPECT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(panel->nameField()->currentEditor()->text(), QStringLiteral(".secret"));
    panel->discardEditing();
    EXPECT_EQ(panel->nameField()->stringValue(), folderName);

    context()->processPendingChanges();
    UndoManager* undo = context()->undoManager();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_TRUE(folder->comments().isEmpty());
    EXPECT_EQ(panel->folderOptions().commentsField->stringValue(), QString());
}

// Tag completions keep what the user typed and offer only tags that have items.
TEST_F(GroupInspectorPanelTest, CompletesTagsThatHaveItems)
{
    CVItem* item = CVItem::itemWithItemType(2, QStringLiteral("a.txt"), context());
    for (const char* name : {"Photos", "Phone"})
        CVTag::tagWithName(QString::fromLatin1(name), context())->addItemsObject(item);
    CVTag::tagWithName(QStringLiteral("Physics"), context());
    CVTag::tagWithName(QStringLiteral("Travel"), context())->addItemsObject(item);
    context()->processPendingChanges();

    EXPECT_EQ(CVGroupInspectorPanel::tagCompletions(library(), QStringLiteral("ph")),
              (QStringList{QStringLiteral("phone"), QStringLiteral("photos")}));
    EXPECT_EQ(CVGroupInspectorPanel::tagCompletions(library(), QStringLiteral("  PHO\n")),
              (QStringList{QStringLiteral("PHOne"), QStringLiteral("PHOtos")}));
    EXPECT_TRUE(CVGroupInspectorPanel::tagCompletions(library(), QStringLiteral("x")).isEmpty());
}

// Pasting icon data, pasting or dropping an image gives the group its icon; clearing it shows the default
// icon and removes the stored one, so the saved library keeps no icon. Without a custom icon, clearing is
// disabled and the Delete key changes nothing.
TEST_F(GroupInspectorPanelTest, IconSetAndClearedDownToTheStoredValue)
{
    CVGroup* plain = groups->newGroup();
    CVGroupInspectorPanel* panel = showInspector();
    groups->selectGroup(plain);
    CVGroupIconView* iconView = panel->iconView();
    // As the view keeps images (premultiplied).
    const QImage defaultIcon = Image(CVGroupsController::iconOfGroup(plain)).bitmap();
    ASSERT_FALSE(defaultIcon.isNull());
    EXPECT_EQ(iconView->image().bitmap(), defaultIcon);

    MenuItem deleteItem(QStringLiteral("Delete"), QStringLiteral("delete:"));
    MenuItem cutItem(QStringLiteral("Cut"), QStringLiteral("cut:"));
    MenuItem copyItem(QStringLiteral("Copy"), QStringLiteral("copy:"));
    for (MenuItem* item : {&deleteItem, &cutItem, &copyItem})
        EXPECT_FALSE(iconView->validateMenuItem(item)) << item->action().toStdString();
    iconView->keyDown(keyDown(0x7F));
    EXPECT_FALSE(plain->hasCustomIconImage());
    EXPECT_EQ(iconView->image().bitmap(), defaultIcon);

    // Icon data (an icon family): the group takes its largest image.
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
    pasteboard.declareTypes({CVGroupIconView::CVIconFamilyPboardType}, nullptr);
    pasteboard.setData(iconFamilyData(squareImage(Qt::red, 128)), CVGroupIconView::CVIconFamilyPboardType);
    iconView->paste(nullptr);
    ASSERT_TRUE(plain->hasCustomIconImage());
    EXPECT_EQ(plain->iconImage().width(), 128);
    EXPECT_EQ(QColor(plain->iconImage().pixel(64, 64)), QColor(Qt::red));
    EXPECT_TRUE(iconView->validateMenuItem(&deleteItem));

    // A plain image pasted, then one dropped as a file.
    pasteboard.declareTypes({PasteboardType::Png}, nullptr);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    squareImage(Qt::green).save(&buffer, "PNG");
    pasteboard.setData(png, PasteboardType::Png);
    iconView->paste(nullptr);
    EXPECT_EQ(QColor(plain->iconImage().pixel(10, 10)), QColor(Qt::green));

    const QString file = QDir(test::makeTemporaryFolder()).filePath(QStringLiteral("blue.png"));
    ASSERT_TRUE(squareImage(Qt::blue).save(file));
    std::unique_ptr<Pasteboard> drag = Pasteboard::pasteboardWithUniqueName();
    drag->declareTypes({PasteboardType::FileNames}, nullptr);
    drag->setFileNames({file});
    DraggingInfo info;
    info.pasteboard = drag.get();
    info.sourceOperationMask = DragOperation::Copy;
    EXPECT_EQ(iconView->draggingEntered(info), DragOperation::Copy);
    ASSERT_TRUE(iconView->performDragOperation(info));
    EXPECT_EQ(QColor(plain->iconImage().pixel(10, 10)), QColor(Qt::blue));
    ASSERT_TRUE(CVLibraryManager::sharedManager().saveLibrary());

    // Delete clears the shown and the stored icon.
    iconView->keyDown(keyDown(Event::DeleteFunctionKey));
    EXPECT_FALSE(plain->hasCustomIconImage());
    EXPECT_EQ(iconView->image().bitmap(), defaultIcon);
    ASSERT_TRUE(CVLibraryManager::sharedManager().saveLibrary());
    ManagedObjectContext reader(CVLibraryManager::sharedManager().persistentStoreCoordinator());
    ManagedObject* stored = reader.existingObjectWithID(plain->objectID());
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->valueForKey(QStringLiteral("iconData")).isValid()) << "the saved group still has its icon";
}

// The inspector shows the groups list's group: showing the tags list closes it, and it cannot be shown
// from there.
TEST_F(GroupInspectorPanelTest, TheTagsListClosesTheInspector)
{
    CVGroupInspectorPanel* inspector = showInspector();
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(inspector->window()->isVisible());
    libraryWindow->showTags(nullptr);
    EXPECT_FALSE(inspector->window()->isVisible());
    EXPECT_FALSE(libraryWindow->validateAction(QStringLiteral("showGroupInspector:")));
    libraryWindow->showGroups(nullptr);
    EXPECT_TRUE(libraryWindow->validateAction(QStringLiteral("showGroupInspector:")));
}
