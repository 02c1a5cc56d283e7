// The item menus of the items pane, filled just before they open: the item menu (the main menu's and
// the items tables' context menu), the labels, ratings, send-to-group and open-with menus. Nothing is
// kept between openings.

#include "shell/CVLibraryItemsController.h"

#include "items/CVItemsArrayController.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/desktop/Workspace.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/OpenPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

using platform::localizedString;
using platform::Menu;
using platform::MenuItem;

namespace {

// Applied through menuImage to group, folder and application icons. Label swatches do not pass
// through it and keep the size their transformer gives them.
const QSizeF MenuImageSize(16, 16);

platform::Image menuImage(const QImage& image)
{
    // A null source leaves the entry with an empty image rather than with a sized one that has
    // nothing to draw.
    if (image.isNull())
        return {};
    platform::Image scaled(image);
    scaled.setSize(MenuImageSize);
    return scaled;
}

// A label's swatch (an invalid colour: the no-label swatch), drawn by the transformer the program
// registers for it; no image while none is registered.
platform::Image labelSwatch(const QColor& color)
{
    // Looked up by name on each call, so a transformer registered after one opening is picked up
    // at the next.
    platform::ValueTransformer* transformer = platform::ValueTransformer::valueTransformerForName(QStringLiteral("CVColorImageTransformer"));
    if (!transformer)
        return {};
    // An invalid colour goes in as a null variant, which is how the transformer is told there is
    // no label. The answer may hold a platform image or a QImage, and both are taken below.
    const QVariant value = transformer->transformedValue(color.isValid() ? QVariant(color) : QVariant());
    if (value.canConvert<platform::Image>())
        return value.value<platform::Image>();
    return platform::Image(value.value<QImage>());
}

// On when every value matches, mixed when some do, off when none does or there are none.
template <typename Matches>
int stateOver(const QList<CVItem*>& items, Matches matches)
{
    // For three items, two matches give mixed and three give on. An empty list has a count of 0
    // equal to its size of 0, so it has to leave as off before that comparison could call it on.
    const auto count = std::count_if(items.begin(), items.end(), matches);
    if (items.isEmpty() || count == 0)
        return MenuItem::OffState;
    return count == items.size() ? MenuItem::OnState : MenuItem::MixedState;
}

// Binds the entry to a fixed target. Entries made with addItemWithTitle alone are given no target
// here, so the two ways are not interchangeable.
MenuItem* addEntry(Menu* menu, const QString& title, const char* action, QObject* target)
{
    MenuItem* item = menu->addItemWithTitle(title, QString::fromLatin1(action));
    item->setTarget(target);
    return item;
}

// The version part of a title sorts as numbers where it can ("10" after "9").
int compareVersions(const QString& a, const QString& b)
{
    // The result is negative, zero or positive, as with QString::compare, and the first differing
    // part decides it.
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    // Runs to the longer of the two, a missing part counting as an empty string. An empty string
    // is no number, so "1.2" against "1.2.0" ends in a text comparison of "" with "0", and the
    // shorter version is the lower.
    for (qsizetype index = 0; index < std::max(left.size(), right.size()); ++index) {
        const QString x = index < left.size() ? left[index] : QString();
        const QString y = index < right.size() ? right[index] : QString();
        bool xNumber = false;
        bool yNumber = false;
        const qlonglong xValue = x.toLongLong(&xNumber);
        const qlonglong yValue = y.toLongLong(&yNumber);
        // Both parts must parse for the numeric comparison to apply; otherwise the pair is
        // compared as text. "1.10" against "1.9" ties on the first part, then 10 > 9 gives 1.
        const int result = xNumber && yNumber ? (xValue < yValue ? -1 : xValue > yValue ? 1 : 0) : x.compare(y);
        if (result != 0)
            return result;
    }
    return 0;
}

} // namespace

// -- Building the item menu

void CVLibraryItemsController::addItemMenuEntries(Menu* menu)
{
    auto add = [menu](const QString& title, const char* action) { return menu->addItemWithTitle(title, QString::fromLatin1(action)); };
    // The tag goes on the entry that opens the submenu, not on the submenu itself, because
    // menuNeedsUpdate finds a submenu's kind through its parent entry. Apart from the ratings,
    // these submenus start empty and get their entries when they are about to open.
    auto submenu = [menu](const QString& title, int tag) {
        auto* sub = new Menu(title, menu);
        MenuItem* item = menu->addItemWithTitle(title);
        item->setTag(tag);
        item->setSubmenu(sub);
        return sub;
    };
    add(localizedString("Open in Tab"), "openSelectionInTab:");
    add(localizedString("Open in Application"), "openSelectionInApplication:");
    submenu(localizedString("Open With"), CVOpenWithMenuItemTag);
    add(localizedString("Show in File Manager"), "revealInFinder:");
    menu->addItem(MenuItem::separatorItem());
    add(localizedString("Rename"), "renameItem:");
    add(localizedString("Copy Item Link"), "copyItemLink:");
    add(localizedString("Name After Selected Text"), "setNameToSelectedText:");
    menu->addItem(MenuItem::separatorItem());
    submenu(localizedString("Label"), CVLabelsMenuTag);
    Menu* ratings = submenu(localizedString("Rating"), CVRatingsMenuTag);
    const QStringList ratingTitles = {localizedString("None"), QStringLiteral("\u2605"), QStringLiteral("\u2605\u2605"),
                                      QStringLiteral("\u2605\u2605\u2605"), QStringLiteral("\u2605\u2605\u2605\u2605"),
                                      QStringLiteral("\u2605\u2605\u2605\u2605\u2605")};
    // The position in the list is the number of stars and becomes the tag, so three stars sit at
    // index 3 with tag 3. updateRatingsMenu compares that tag with the items' ratings and never
    // rebuilds the entries, so the order of the titles must not change.
    for (int rating = 0; rating < ratingTitles.size(); ++rating)
        ratings->addItemWithTitle(ratingTitles[rating], QStringLiteral("setRating:"))->setTag(rating);
    add(localizedString("Change Tags\u2026"), "changeTags:");
    submenu(localizedString("Add to Group"), CVSendToGroupMenuTag);
    add(localizedString("Add to Favorites"), "addToFavorites:");
    menu->addItem(MenuItem::separatorItem());
    add(localizedString("Copy into Library Folder"), "copyItemsToLibraryFolder:");
    add(localizedString("Encrypt"), "encryptItems:");
    add(localizedString("Decrypt"), "decryptItems:");
    add(localizedString("View Encrypted Item"), "viewEncryptedItem:");
    add(localizedString("Hide Encrypted Item"), "hideEncryptedItem:");
    menu->addItem(MenuItem::separatorItem());
    add(localizedString("Print\u2026"), "printDocument:");
    add(localizedString("Move to Trash"), "moveToDeletedItems:");
}

Menu* CVLibraryItemsController::itemsMenu()
{
    // Built on first use and kept; later calls return the same menu, whose contents
    // menuNeedsUpdate refreshes.
    if (!m_itemsMenu) {
        m_itemsMenu = new Menu(localizedString("Items"), this);
        addItemMenuEntries(m_itemsMenu);
        // Delegates are set after the entries exist, since the loop can only reach submenus
        // already attached. Each submenu needs its own, or it would not be filled on opening.
        // addItemMenuEntries sets none, so another menu filled by it has to get its delegates
        // elsewhere.
        m_itemsMenu->setDelegate(this);
        for (MenuItem* item : m_itemsMenu->items())
            if (Menu* sub = item->submenu())
                sub->setDelegate(this);
    }
    return m_itemsMenu;
}

// -- Filling the menus

void CVLibraryItemsController::menuNeedsUpdate(Menu* menu)
{
    if (!menu)
        return;
    // A menu without a parent, or one its parent does not know, ends up with tag 0. The dispatch
    // below therefore relies on none of the menu tag constants being 0.
    Menu* super = menu->supermenu();
    const int index = super ? super->indexOfItemWithSubmenu(menu) : -1;
    const int tag = index >= 0 ? super->itemAtIndex(index)->tag() : 0;
    // The controller's own menu is recognised by identity because it need not hang under a tagged
    // entry. The tests run in order, and the labels menu is also accepted by its localized title,
    // for when it is opened without its tag.
    if (tag == CVMainItemsMenuTag || menu == m_itemsMenu)
        updateItemsMenu(menu);
    else if (tag == CVOpenWithMenuItemTag)
        updateOpenWithMenu(menu);
    else if (tag == CVLabelsMenuTag || menu->title() == localizedString("Label"))
        updateLabelsMenu(menu);
    else if (tag == CVRatingsMenuTag)
        updateRatingsMenu(menu);
    else if (tag == CVSendToGroupMenuTag)
        updateSendToGroupMenu(menu);
}

// Only titles change here; the entries stay. They are found by their action string, so renaming an
// action in addItemMenuEntries means renaming it here too.
void CVLibraryItemsController::updateItemsMenu(Menu* menu)
{
    const QList<CVItem*> items = targetItems();
    for (MenuItem* entry : menu->items()) {
        // The singular also serves when there are no items, since 0 is below 2.
        if (entry->action() == QLatin1String("openSelectionInTab:"))
            entry->setTitle(items.size() < 2 ? localizedString("Open in Tab") : localizedString("Open in Tabs"));
        if (entry->action() == QLatin1String("openSelectionInApplication:")) {
            // The first item's application name stands only if all the others share it. Two items
            // that open in different applications clear it, and the entry then falls back to the
            // generic word, as it does with no items or an empty name.
            QString application = items.isEmpty() ? QString() : items.first()->applicationName();
            if (std::any_of(items.begin(), items.end(), [&](const CVItem* item) { return item->applicationName() != application; }))
                application.clear();
            if (application.isEmpty())
                application = localizedString("Application");
            entry->setTitle(platform::formatString(localizedString("Open in %@"), application));
            // Entries after this one are not looked at, so the open-in-tab entry must come before
            // it in the menu, as addItemMenuEntries arranges.
            break;
        }
    }
}

// Labels are compared by pointer, and a null label matches the items that have none. The state
// follows the active controller's selection, while updateItemsMenu works from targetItems; without
// a controller it is off.
int CVLibraryItemsController::menuItemStateForLabel(const CVLabel* label) const
{
    CVItemsArrayController* controller = activeItemsController();
    const QList<CVItem*> items = controller ? controller->selectedItems() : QList<CVItem*>();
    return stateOver(items, [label](const CVItem* item) { return item->label() == label; });
}

void CVLibraryItemsController::updateRatingsMenu(Menu* menu)
{
    CVItemsArrayController* controller = activeItemsController();
    const QList<CVItem*> items = controller ? controller->selectedItems() : QList<CVItem*>();
    for (MenuItem* entry : menu->items()) {
        const int rating = entry->tag();
        // The comparison is exact, so a rating of 2.5 would tick no entry. Items rated 2 and 4 put
        // both of those entries in the mixed state.
        entry->setState(stateOver(items, [rating](const CVItem* item) { return item->rating() == double(rating); }));
    }
}

void CVLibraryItemsController::updateLabelsMenu(Menu* menu)
{
    // Everything is rebuilt at each opening, so labels added, renamed or removed since the last
    // one show up without further notice.
    menu->removeAllItems();
    // This entry gets no represented object, which sets it apart from the label entries that carry
    // their label.
    MenuItem* none = addEntry(menu, localizedString("No Label"), "setLabel:", this);
    none->setImage(labelSwatch(QColor()));
    none->setState(menuItemStateForLabel(nullptr));

    CVLibrary* library = CVLibraryManager::sharedManager().library();
    QList<CVLabel*> labels = library ? library->labels() : QList<CVLabel*>();
    // Sorts a local list, leaving the library's own order alone. Names that differ only in case
    // keep their library order, and labels with an empty name come first, before they get their
    // substitute title.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const CVLabel* a, const CVLabel* b) { return a->storedName().compare(b->storedName(), Qt::CaseInsensitive) < 0; });
    // A label's own name, not the groups' stand-in for an empty one.
    for (CVLabel* label : labels) {
        const QString name = label->storedName();
        MenuItem* entry = addEntry(menu, name.isEmpty() ? localizedString("Untitled Label") : name, "setLabel:", this);
        entry->setRepresentedObject(platform::fromObject(label));
        entry->setState(menuItemStateForLabel(label));
        entry->setImage(labelSwatch(label->color()));
    }
    menu->addItem(MenuItem::separatorItem());
    menu->addItemWithTitle(localizedString("Edit Labels..."), QStringLiteral("showLabelEditor:"));
}

void CVLibraryItemsController::updateSendToGroupMenu(Menu* menu)
{
    menu->removeAllItems();
    // Added before the library is looked up, so it is present even when there is no library or
    // root folder to list.
    menu->addItemWithTitle(localizedString("New Group"), QStringLiteral("newGroupWithItems:"));
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    CVRootFolder* root = library ? library->rootFolder() : nullptr;
    if (!root)
        return;
    QList<CVGroup*> children;
    // Other kinds of group are dropped before the separator is decided on.
    for (CVGroup* child : root->orderedChildren())
        if (child->groupType() == CVFolderGroupType || child->groupType() == CVItemGroupType)
            children << child;
    if (!children.isEmpty())
        menu->addItem(MenuItem::separatorItem());
    for (CVGroup* child : children) {
        // Folders bring their contents along through the recursion. At this top level a folder is
        // not asked whether it accepts items, whereas a subfolder is, in
        // addMenuItemForGroupsInFolder.
        if (auto* folder = dynamic_cast<CVFolder*>(child); folder && child->groupType() == CVFolderGroupType)
            addMenuItemForGroupsInFolder(folder, 0, menu);
        else if (child->canAcceptNewItems())
            addMenuItemForGroup(child, 0, menu);
    }
}

void CVLibraryItemsController::addMenuItemForGroupsInFolder(CVFolder* folder, int level, Menu* menu)
{
    // An unnamed folder is left out with all it holds.
    if (folder->name().isEmpty())
        return;
    // The tree is shown flat in one menu, with indentation for depth. A folder at level 0 is
    // followed by its groups at level 1, and a subfolder at level 1 by its own at level 2. Adding
    // the folder before its children keeps that order. Its action moves items, unlike the one for
    // groups.
    MenuItem* entry = addEntry(menu, folder->name(), "moveItemsToFolder:", this);
    entry->setImage(menuImage(folder->iconImage()));
    entry->setRepresentedObject(platform::fromObject(folder));
    entry->setIndentationLevel(level);
    for (CVGroup* child : folder->orderedChildren()) {
        if (child->groupType() == CVItemGroupType)
            addMenuItemForGroup(child, level + 1, menu);
        else if (auto* subfolder = dynamic_cast<CVFolder*>(child); subfolder && child->canAcceptNewItems())
            addMenuItemForGroupsInFolder(subfolder, level + 1, menu);
    }
}

void CVLibraryItemsController::addMenuItemForGroup(CVGroup* group, int level, Menu* menu)
{
    if (group->storedName().isEmpty())
        return;
    MenuItem* entry = addEntry(menu, group->name(), "addItemsToGroup:", this);
    entry->setImage(menuImage(group->iconImage()));
    entry->setIndentationLevel(level);
    entry->setRepresentedObject(platform::fromObject(group));
}

// -- Open with

QList<CVLibraryItemsController::OpenWithRecord> CVLibraryItemsController::openWithMenuRecords(QList<OpenWithRecord> records,
                                                                                              const QString& defaultPath)
{
    // Applications without an identifier are not listed; copies of one version of one application once.
    QList<OpenWithRecord> kept;
    for (const OpenWithRecord& record : records) {
        if (record.identifier.isEmpty())
            continue;
        const bool copy = std::any_of(kept.begin(), kept.end(), [&](const OpenWithRecord& other) {
            return other.identifier == record.identifier && other.version == record.version;
        });
        // A duplicate that is the default overwrites the kept record in place, so there is still
        // one record for each identifier and version. If the default came first, later copies are
        // simply dropped.
        if (!copy)
            kept << record;
        // The default application's own copy is the one kept.
        else if (record.path == defaultPath)
            for (OpenWithRecord& other : kept)
                if (other.identifier == record.identifier && other.version == record.version)
                    other = record;
    }
    // By name without regard to case, then the higher version first: version 10 of an application
    // stands before its version 9.
    std::stable_sort(kept.begin(), kept.end(), [](const OpenWithRecord& a, const OpenWithRecord& b) {
        const int byName = a.displayName.compare(b.displayName, Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        return compareVersions(a.version, b.version) > 0;
    });
    // Counted after the duplicates are gone, so a count above 1 means several versions of one
    // application, which need the version in their titles to be told apart.
    QHash<QString, int> occurrences;
    for (const OpenWithRecord& record : kept)
        ++occurrences[record.identifier];
    for (OpenWithRecord& record : kept) {
        const bool isDefault = !defaultPath.isEmpty() && record.path == defaultPath;
        // A single Viewer that is the default becomes "Viewer (default)". With versions 10 and 9
        // kept and 9 the default, the titles are "Viewer (10)" and "Viewer (default) (9)".
        if (occurrences.value(record.identifier) == 1)
            record.menuTitle = isDefault ? platform::formatString(localizedString("%1$@ (default)"), record.displayName) : record.displayName;
        else
            record.menuTitle = platform::formatString(localizedString(isDefault ? "%1$@ (default) (%2$@)" : "%1$@ (%2$@)"),
                                                      record.displayName, record.version);
    }
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const OpenWithRecord& record) {
        return !defaultPath.isEmpty() && record.path == defaultPath;
    });
    // Moves the default to the front and shifts those before it by one: A, B, C with C the default
    // becomes C, A, B. The end test comes first because found + 1 would otherwise step past the
    // list.
    if (found != kept.end() && found != kept.begin())
        std::rotate(kept.begin(), found, found + 1);
    return kept;
}

void CVLibraryItemsController::updateOpenWithMenu(Menu* menu)
{
    menu->removeAllItems();
    const QList<CVItem*> items = targetItems();

    // The applications that say they open every item, and the default they all share (if any).
    QList<platform::ApplicationInfo> candidates;
    QString defaultIdentifier;
    bool defaultsDisagree = false;
    // No items are handled like a missing file: no applications are offered.
    bool missingFile = items.isEmpty();
    QList<QSet<QString>> accepting;
    for (CVItem* item : items) {
        // One missing file is enough to offer no application at all, so the remaining items need
        // not be examined.
        if (!item->fileExists()) {
            missingFile = true;
            break;
        }
        const QString path = item->absoluteFilename();
        QSet<QString> identifiers;
        // Candidates gather every application seen for some item, in order of first appearance.
        // The set for each item is kept apart so that the list can be narrowed afterwards.
        for (const platform::ApplicationInfo& application : platform::Workspace::applicationsForFile(path)) {
            identifiers.insert(application.identifier);
            if (!candidates.contains(application))
                candidates << application;
        }
        accepting << identifiers;
        // The first item's default stands until another item's differs.
        if (!defaultsDisagree) {
            const QString itemDefault = platform::Workspace::defaultApplicationForFile(path).identifier;
            // The first item sets the default even when it has none. A later item that does have
            // one then counts as differing, and the shared default stays empty.
            if (item == items.first()) {
                defaultIdentifier = itemDefault;
            } else if (itemDefault != defaultIdentifier) {
                defaultIdentifier.clear();
                defaultsDisagree = true;
            }
        }
    }
    if (missingFile)
        candidates.clear();
    // Keeps what all items have in common. If one item accepts A and B and another B and C, the
    // candidates A, B, C shrink to B.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const platform::ApplicationInfo& application) {
                                        return std::any_of(accepting.begin(), accepting.end(), [&](const QSet<QString>& identifiers) {
                                            return !identifiers.contains(application.identifier);
                                        });
                                    }),
                     candidates.end());

    if (candidates.isEmpty()) {
        // The placeholder carries no represented object, so choosing it yields an empty
        // identifier, on which openItemsWithApplication returns without opening anything.
        addEntry(menu, localizedString("<None>"), "openWithApplicationURL:", this);
        menu->addItem(MenuItem::separatorItem());
        addEntry(menu, localizedString("Other..."), "openWithOtherApplication:", this);
        return;
    }

    // An application is known by its desktop entry's id, which names one installed entry.
    QList<OpenWithRecord> records;
    // The records carry only strings, so this map leads back to the application when its icon is
    // needed.
    QHash<QString, platform::ApplicationInfo> byIdentifier;
    for (const platform::ApplicationInfo& application : candidates) {
        // The identifier also fills the path, which is what lets openWithMenuRecords match it
        // against the default identifier. With the version empty, duplicates are decided by
        // identifier alone and no title shows a version.
        records << OpenWithRecord{application.identifier, QString(), application.name, application.identifier, QString()};
        byIdentifier.insert(application.identifier, application);
    }
    const QList<OpenWithRecord> listed = openWithMenuRecords(records, defaultIdentifier);
    auto addApplication = [&](const OpenWithRecord& record) {
        MenuItem* entry = addEntry(menu, record.menuTitle, "openWithApplicationURL:", this);
        const QIcon icon = platform::Workspace::iconForApplication(byIdentifier.value(record.identifier));
        // A 32 by 32 pixmap is requested, and menuImage then gives the image its 16 by 16 size.
        if (!icon.isNull())
            entry->setImage(menuImage(icon.pixmap(32, 32).toImage()));
        // A plain string, which openWithApplicationURL reads back as the identifier to open with.
        entry->setRepresentedObject(record.identifier);
    };
    // The common default first, on its own.
    qsizetype first = 0;
    // openWithMenuRecords has already put the default in front, but only if it is among the
    // candidates. A default that does not accept every item is absent, and then all entries are
    // listed from index 0.
    if (!listed.isEmpty() && !defaultIdentifier.isEmpty() && listed.first().path == defaultIdentifier) {
        addApplication(listed.first());
        menu->addItem(MenuItem::separatorItem());
        first = 1;
    }
    for (qsizetype index = first; index < listed.size(); ++index)
        addApplication(listed[index]);
    // With the default as the only application, the separator after it is already there; a second
    // one would follow it directly without this test.
    if (listed.size() > first)
        menu->addItem(MenuItem::separatorItem());
    addEntry(menu, localizedString("Other..."), "openWithOtherApplication:", this);
}

void CVLibraryItemsController::openItemsWithApplication(const QString& identifier)
{
    QStringList paths;
    // The items are asked for when the command runs, not remembered from when the menu was filled.
    // All their files go to the application in one call.
    for (CVItem* item : targetItems())
        paths << item->absoluteFilename();
    if (identifier.isEmpty() || paths.isEmpty())
        return;
    platform::Error error;
    if (!platform::Workspace::openFiles(paths, identifier, &error))
        platform::Application::sharedApplication().presentError(error);
}

void CVLibraryItemsController::openWithApplicationURL(QObject* sender)
{
    auto* entry = dynamic_cast<MenuItem*>(sender);
    // An entry without an identifier ends in an empty string, which the callee ignores.
    if (entry)
        openItemsWithApplication(entry->representedObject().toString());
}

void CVLibraryItemsController::openWithOtherApplication(QObject*)
{
    // Applications are their desktop entries; the panel starts in the system's applications folder.
    auto* panel = new platform::OpenPanel;
    panel->setParent(this);
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setAllowedFileTypes({QStringLiteral("desktop")});
    const QString own = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // Takes the first existing applications folder other than the user's own writable one. If
    // there is none, the panel's starting folder is left as it is.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        if (folder != own && QFileInfo(folder).isDir()) {
            panel->setDirectoryURL(QUrl::fromLocalFile(folder));
            break;
        }
    CVItemsArrayController* controller = activeItemsController();
    platform::Window* window = controller ? controller->libraryWindow() : nullptr;
    // The closure can run after this method has returned, so it holds the controller weakly and
    // tests it before use.
    QPointer<CVLibraryItemsController> self(this);
    auto didEnd = [self, panel](qint64 result) {
        // A new panel is made each time, so it is released whatever the result. deleteLater is
        // used because the panel may still be in the middle of calling back.
        const QList<QUrl> chosen = panel->URLs();
        panel->deleteLater();
        if (!self || result != platform::SavePanel::OKButton || chosen.isEmpty() || !chosen.first().isLocalFile())
            return;
        // Only the file name is passed on, as the desktop entry's id:
        // /usr/share/applications/viewer.desktop becomes "viewer.desktop".
        self->openItemsWithApplication(QFileInfo(chosen.first().toLocalFile()).fileName());
    };
    // As a sheet, the panel reports through the closure when it ends. Without a window it runs
    // modally, and the same closure is called with the returned result, so both ways share one
    // ending.
    if (window)
        panel->beginSheetModalForWindow(window, didEnd);
    else
        didEnd(panel->runModal());
}
