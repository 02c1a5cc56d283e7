/*
 * Builds the library window's toolbar in one go from the constructor. loadView makes the buttons,
 * menus and search field, then createToolbar wraps them in items, files each in m_itemsDict under
 * its identifier and notes the order in m_itemIdentifiersArray. The toolbar later fetches these
 * items through the delegate methods. An arrangement saved in the old form is converted before the
 * toolbar is made, so that it is there to be read. Afterwards only notices are handled: size
 * changes resize the two pull-down buttons, and a changed preference sets how the search field
 * sends its text.
 */
#include "shell/CVLibraryToolbarController.h"

#include "platform/binding/UserDefaultsController.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/SearchField.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/toolbar/ToolbarItem.h"
#include "platform/ui/toolbar/ToolbarItemGroup.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "shell/CVDefaultPreferences.h"
#include "shell/CVLibraryController.h"
#include "util/ui/CVMenuButton.h"
#include "util/ui/CVToolbar.h"
#include "util/ui/CVToolbarItem.h"

#include <QImage>

using namespace platform;

namespace {

// Side lengths of the two pull-down buttons' items, for the regular and the small toolbar;
// setButtonItemsSize switches between them.
constexpr double ButtonItemSide = 32;
constexpr double SmallButtonItemSide = 24;

// Images come from the program's Qt resources: "Import" is read from ":/images/Import.png". A name
// without a picture gives a null QImage and no error.
Image toolbarImage(const QString& name) { return Image(QImage(QStringLiteral(":/images/%1.png").arg(name))); }

// A menu item of the Add button's menu, sent up the responder chain.
void addCommand(Menu* menu, const QString& title, const QString& action) { menu->addItemWithTitle(title, action); }

} // namespace

CVLibraryToolbarController::CVLibraryToolbarController(CVLibraryController* libraryController, QObject* parent)
    : QObject(parent), m_libraryController(libraryController)
{
    createToolbar();
}

CVLibraryToolbarController::~CVLibraryToolbarController()
{
    // The notification callbacks and the preference observer capture this, so they go first. The
    // toolbar's delegate is cleared too, as the toolbar may outlive this destructor's body and
    // must not call back.
    NotificationCenter::defaultCenter().removeObserver(this);
    m_searchOnEnterObserver.reset();
    if (m_toolbar)
        m_toolbar->setDelegate(nullptr);
}

const QMap<QString, QString>& CVLibraryToolbarController::oldItemIdentifiers()
{
    // Maps identifiers of the old saved arrangement to the present ones; only migrateIBToolbar
    // reads it.
    static const QMap<QString, QString> table{
        {QStringLiteral("68C53030-2322-493B-9432-6506327E86A7"), NewNoteItem},
        {QStringLiteral("23D57459-88C9-4CBE-9208-3E37613F2676"), ImportItem},
        {QStringLiteral("9109F773-84AF-4041-B243-3703CB487AF2"), RemoveItem},
        {QStringLiteral("9CC04EE8-BCD8-492E-8F7F-6557EF5FD503"), LabelsItem},
        {QStringLiteral("86E660C6-6FAD-4413-9908-2597D68FF26E"), EncryptItem},
        {QStringLiteral("21B63367-55F3-4E7A-9DBD-0EC8754CA451"), ViewOptionsItem},
        {QStringLiteral("976327E5-3D8F-4C35-A592-AEAD8F494E5F"), SearchItem},
    };
    return table;
}

// The layout of the toolbar's views: the two pull-down buttons with their menus, the search field and the
// progress beside it.
void CVLibraryToolbarController::loadView()
{
    m_view = std::make_unique<View>(QRectF(0, 0, 400, 32));

    // The menu starts out as a child of this controller; createToolbar later passes it to the
    // item's menu form.
    m_importMenu = new Menu(localizedString("Add"), this);
    addCommand(m_importMenu, localizedString("New Note"), QStringLiteral("newNote:"));
    addCommand(m_importMenu, localizedString("New Bookmark..."), QStringLiteral("newBookmark:"));
    addCommand(m_importMenu, localizedString("New Web Archive..."), QStringLiteral("newWebArchive:"));
    addCommand(m_importMenu, localizedString("New Web PDF..."), QStringLiteral("newWebPDF:"));
    addCommand(m_importMenu, localizedString("New from Clipboard"), QStringLiteral("newFromClipboard:"));
    m_importMenu->addItem(MenuItem::separatorItem());
    addCommand(m_importMenu, localizedString("Import Files..."), QStringLiteral("importFiles:"));
    addCommand(m_importMenu, localizedString("Import Folders..."), QStringLiteral("importFolders:"));
    addCommand(m_importMenu, localizedString("Import Bookmarks..."), QStringLiteral("importBookmarks:"));
    addCommand(m_importMenu, localizedString("Import Library..."), QStringLiteral("importLibrary:"));
    m_importButton = new CVMenuButton(QRectF(0, 0, ButtonItemSide, ButtonItemSide));
    m_importButton->setImage(toolbarImage(QStringLiteral("Import")));
    m_importButton->setMenu(m_importMenu);

    // Filled by the items pane each time it opens.
    m_labelsMenu = new Menu(localizedString("Label"), this);
    m_labelsButton = new CVMenuButton(QRectF(0, 0, ButtonItemSide, ButtonItemSide));
    m_labelsButton->setImage(toolbarImage(QStringLiteral("Labels")));
    m_labelsButton->setMenu(m_labelsMenu);

    m_progressContainerView = new View(QRectF(0, 0, 26, 16));
    // The 16 wide spinner sits centred in its 26 wide container: 5 on the left, and 26 - 5 - 16 =
    // 5 on the right.
    m_searchProgress = new ProgressIndicator(QRectF(5, 0, 16, 16), m_progressContainerView);
    m_searchProgress->setStyle(ProgressIndicator::Style::Spinning);
    m_searchProgress->setIndeterminate(true);
    // The spinner vanishes when stopped, but its container keeps its width, so the search field
    // beside it does not move.
    m_searchProgress->setDisplayedWhenStopped(false);

    m_searchField = new SearchField(QRectF(0, 0, 250, 22));
    m_searchField->setPlaceholderString(localizedString("Search"));
    // Called last because it uses the two buttons and the search field made above.
    awakeFromNib();
}

void CVLibraryToolbarController::awakeFromNib()
{
    for (CVMenuButton* button : {m_importButton, m_labelsButton}) {
        button->setBezelStyle(ButtonCell::BezelStyle::RegularSquare);
        button->setBordered(false);
        button->setImagePosition(ButtonCell::ImagePosition::ImageOnly);
    }
    // The observer below is registered with empty options and is there for later changes, so the
    // present value is applied by hand first.
    applySearchOnEnter();
    m_searchOnEnterObserver = std::make_unique<FunctionObserver>(
        &UserDefaultsController::sharedUserDefaultsController(), UserDefaultsController::keyPathForKey(CVSearchLibraryOnEnterKey),
        ObservingOptions{}, [this](const QString&, Object*, const KeyValueChange&) { applySearchOnEnter(); });
}

void CVLibraryToolbarController::applySearchOnEnter()
{
    // When the preference is on, the field sends its text only once Enter is pressed; otherwise it
    // searches while the user types.
    if (m_searchField)
        m_searchField->setSendsWholeSearchString(UserDefaults::standardUserDefaults().boolForKey(CVSearchLibraryOnEnterKey));
}

// Makes a plain picture item and registers it in both the order list and the dictionary; an item
// missing from either would not be offered or could not be supplied. A null target sends the
// action up the responder chain.
ToolbarItem* CVLibraryToolbarController::createItem(const QString& imageName, const QString& identifier, const QString& label,
                                                    const QString& toolTip, QObject* target, const QString& action)
{
    auto* item = new ToolbarItem(identifier, this);
    item->setImage(toolbarImage(imageName));
    item->setTarget(target);
    item->setAction(action);
    item->setToolTip(toolTip);
    item->setLabel(label);
    item->setPaletteLabel(label);
    m_itemIdentifiersArray.append(identifier);
    m_itemsDict.insert(identifier, item);
    return item;
}

void CVLibraryToolbarController::createToolbar()
{
    // The views must exist first, as the items below wrap them.
    loadView();
    m_itemIdentifiersArray.clear();
    m_itemsDict.clear();

    // The identifier is passed twice because it also serves as the image name. The order of these
    // calls is the order in which allowedItemIdentifiers lists the items.
    createItem(NewNoteItem, NewNoteItem, localizedString("New Note"), localizedString("Create a New Note"), nullptr,
               QStringLiteral("newNote:"));

    // The two pull-down buttons; their menu forms carry the buttons' menus.
    const auto buttonItem = [this](const QString& identifier, const QString& label, const QString& toolTip, CVMenuButton* button,
                                   Menu* menu) {
        auto* item = new CVToolbarItem(identifier, this);
        item->setView(button);
        // Equal minimum and maximum sizes fix the item at 32 by 32; the view's own frame does not
        // decide it.
        item->setMinSize(QSizeF(ButtonItemSide, ButtonItemSide));
        item->setMaxSize(QSizeF(ButtonItemSide, ButtonItemSide));
        item->setLabel(label);
        item->setPaletteLabel(label);
        item->setToolTip(toolTip);
        // The menu form's item owns the button's menu from now on; the button keeps showing it.
        auto* menuForm = new MenuItem(label);
        menuForm->setSubmenu(menu);
        item->setMenuFormRepresentation(menuForm);
        m_itemIdentifiersArray.append(identifier);
        m_itemsDict.insert(identifier, item);
    };
    buttonItem(ImportItem, localizedString("Add"), localizedString("Add and Import Items"), m_importButton, m_importMenu);
    buttonItem(LabelsItem, localizedString("Labels"), localizedString("Apply and Edit Labels"), m_labelsButton, m_labelsMenu);

    createItem(EncryptItem, EncryptItem, localizedString("Encrypt"), localizedString("Encrypt Selected Items"), nullptr,
               QStringLiteral("encryptItems:"));
    createItem(ViewOptionsItem, ViewOptionsItem, localizedString("View Options"), localizedString("Show View Options"), nullptr,
               QStringLiteral("showViewOptions:"));

    // The search field and its progress, side by side as one item that stays when the toolbar is short of
    // room.
    auto* progressItem = new ToolbarItem(SearchProgressItem);
    // The progress and field items are not put into m_itemsDict, so the toolbar can be given the
    // two only together, as the group.
    progressItem->setView(m_progressContainerView);
    progressItem->setMinSize(QSizeF(26, 16));
    progressItem->setMaxSize(QSizeF(26, 16));
    auto* fieldItem = new ToolbarItem(SearchFieldItem);
    fieldItem->setView(m_searchField);
    fieldItem->setMinSize(QSizeF(100, 22));
    fieldItem->setMaxSize(QSizeF(250, 22));
    fieldItem->setLabel(localizedString("Search"));
    fieldItem->setPaletteLabel(localizedString("Search"));
    auto* search = new ToolbarItemGroup(SearchItem, this);
    search->setSubitems({progressItem, fieldItem});
    // The minimum is the 26 of the progress plus the field's full 250, so the group does not ask
    // for less than the field at its widest.
    search->setMinSize(QSizeF(276, 22));
    search->setMaxSize(QSizeF(276 + 150, 22));
    // With automatic validation off, the item's enabled state is left to explicit calls, such as
    // the one in libraryWindowDidBecomeKey.
    search->setAutovalidates(false);
    search->setVisibilityPriority(ToolbarItem::VisibilityPriorityHigh);
    m_itemIdentifiersArray.append(SearchItem);
    m_itemsDict.insert(SearchItem, search);

    createItem(RemoveItem, RemoveItem, localizedString("Remove"), localizedString("Remove"), nullptr, QStringLiteral("remove:"));

    // These standard items are allowed in the toolbar but have no entry in m_itemsDict, so
    // itemForItemIdentifier answers null for them.
    m_itemIdentifiersArray << ToolbarItem::PrintItemIdentifier << ToolbarItem::FlexibleSpaceItemIdentifier
                           << ToolbarItem::SpaceItemIdentifier << ToolbarItem::SeparatorItemIdentifier
                           << ToolbarItem::CustomizeToolbarItemIdentifier;

    // Must come before the toolbar is made and told to use its saved configuration; a later
    // conversion would miss this start.
    migrateIBToolbar(UserDefaults::standardUserDefaults());

    m_toolbar = new CVToolbar(CVLibraryToolbarIdentifier, this);
    // The size notices are heard before the saved arrangement is applied, so a toolbar saved small starts
    // with small buttons.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Limited to this toolbar as the sender, so a size change in another window's toolbar does not
    // resize these buttons.
    center.addObserver(this, CVToolbarSizeWillChangeNotification, m_toolbar,
                       [this](const Notification& n) { toolbarSizeWillChange(n.userInfo.value(CVToolbarNewSizeKey).toInt()); });
    center.addObserver(this, CVToolbarSizeDidChangeNotification, m_toolbar,
                       [this](const Notification& n) { toolbarSizeDidChange(n.userInfo.value(CVToolbarNewSizeKey).toInt()); });
    m_toolbar->setAllowsUserCustomization(true);
    m_toolbar->setAutosavesConfiguration(true);
    m_toolbar->setDelegate(this);
}

// Answers true only when a converted arrangement was written. A version that is too new, an
// arrangement already saved under the current key, or no old arrangement each leave the defaults
// untouched.
bool CVLibraryToolbarController::migrateIBToolbar(UserDefaults& defaults)
{
    // A stored version equal to CVLastVersionWithOldToolbar still converts; only a higher one
    // stops here.
    if (defaults.integerForKey(CVDefaultPreferences::VersionKey) > CVLastVersionWithOldToolbar)
        return false;
    const QString currentKey = Toolbar::configurationKey(CVLibraryToolbarIdentifier);
    // An arrangement the user already has under the current key is not overwritten. This also
    // makes a second call harmless, since the first one fills that key.
    if (defaults.objectForKey(currentKey).isValid())
        return false;
    QVariantMap configuration = defaults.dictionaryForKey(CVOldToolbarConfigurationKey);
    if (configuration.isEmpty())
        return false;
    const QString identifiersKey = QStringLiteral("TB Item Identifiers");
    QVariantList identifiers;
    // An identifier without an entry in the table is kept as it is, and the order is preserved:
    // the last entry's old identifier becomes SearchItem in the same place.
    for (const QVariant& identifier : configuration.value(identifiersKey).toList())
        identifiers.append(oldItemIdentifiers().value(identifier.toString(), identifier.toString()));
    // Only the identifier list is replaced, so the other settings of the old configuration carry
    // over. The old key itself is left in place.
    configuration.insert(identifiersKey, identifiers);
    defaults.setObject(configuration, currentKey);
    return true;
}

void CVLibraryToolbarController::libraryWindowDidBecomeKey()
{
    // Needed because the search item does not validate itself.
    if (ToolbarItem* search = m_itemsDict.value(SearchItem))
        search->setEnabled(true);
}

ToolbarItem* CVLibraryToolbarController::itemForItemIdentifier(Toolbar*, const QString& identifier, bool)
{
    // An unknown identifier gives null. The flag is ignored, so the same item object is answered
    // however often and for whatever purpose it is asked for.
    return m_itemsDict.value(identifier);
}

QStringList CVLibraryToolbarController::allowedItemIdentifiers(Toolbar*) { return m_itemIdentifiersArray; }

QStringList CVLibraryToolbarController::defaultItemIdentifiers(Toolbar*)
{
    // A shorter list than the allowed one: RemoveItem, for example, appears only if the user adds
    // it. The flexible space pushes the search to the far end.
    return {NewNoteItem,     ImportItem, ToolbarItem::SpaceItemIdentifier, LabelsItem, EncryptItem, ToolbarItem::SpaceItemIdentifier,
            ViewOptionsItem, ToolbarItem::FlexibleSpaceItemIdentifier, SearchItem};
}

void CVLibraryToolbarController::setButtonItemsSize(double side)
{
    for (const QString& identifier : {ImportItem, LabelsItem})
        if (ToolbarItem* item = m_itemsDict.value(identifier)) {
            // Both limits change together, so the item stays square and of fixed size.
            item->setMinSize(QSizeF(side, side));
            item->setMaxSize(QSizeF(side, side));
        }
}

void CVLibraryToolbarController::toolbarSizeWillChange(int newSize)
{
    // Shrinking happens before the toolbar changes, and growing waits for toolbarSizeDidChange, so
    // the 32 wide buttons do not meet a toolbar that is already small.
    if (newSize == int(Toolbar::SizeMode::Small))
        setButtonItemsSize(SmallButtonItemSide);
}

void CVLibraryToolbarController::toolbarSizeDidChange(int newSize)
{
    // Default counts as regular, so leaving the small size for either one restores the 32 wide
    // buttons.
    if (newSize == int(Toolbar::SizeMode::Default) || newSize == int(Toolbar::SizeMode::Regular))
        setButtonItemsSize(ButtonItemSide);
}
