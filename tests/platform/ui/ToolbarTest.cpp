/*
 * Checks that a toolbar builds its items from a delegate, keeps the user's arrangement in the
 * defaults and enables items by asking their targets. Setting the delegate is what fills the
 * toolbar, so autosaving has to be switched on before it for a stored arrangement to be used. One
 * test saves an arrangement, reads it back from disk and builds a second toolbar with the same
 * identifier. The other follows the notices sent as items come and go.
 */
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/toolbar/Toolbar.h"
#include "platform/ui/toolbar/ToolbarDelegate.h"
#include "platform/ui/toolbar/ToolbarItem.h"
#include "platform/ui/toolbar/ToolbarItemGroup.h"
#include "platform/ui/window/Window.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace platform;

namespace {

// Hands out the same item for an identifier every time, as the library toolbar does.
class ItemSource : public QObject, public ToolbarDelegate {
public:
    QHash<QString, ToolbarItem*> items;
    // Identifiers in the order in which the toolbar announced them.
    QStringList added;

    ItemSource()
    {
        for (const QString& identifier : {QStringLiteral("NewNote"), QStringLiteral("Remove"), QStringLiteral("Search")}) {
            auto* item = new ToolbarItem(identifier, this);
            item->setLabel(identifier);
            // Remove gets an action of its own, so that a target can disable it without touching
            // the other two.
            item->setAction(identifier == QLatin1String("Remove") ? QStringLiteral("remove:") : QStringLiteral("newNote:"));
            items.insert(identifier, item);
        }
    }
    // Gives null for an identifier not in the table. That includes the space items, which the
    // toolbar still shows, so it makes those itself.
    ToolbarItem* itemForItemIdentifier(Toolbar*, const QString& identifier, bool) override { return items.value(identifier); }
    // Wider than the default set: Remove and the flexible space can only come in through
    // customization or an insert.
    QStringList allowedItemIdentifiers(Toolbar*) override
    {
        return {QStringLiteral("NewNote"), QStringLiteral("Remove"), QStringLiteral("Search"), ToolbarItem::SpaceItemIdentifier,
                ToolbarItem::FlexibleSpaceItemIdentifier};
    }
    QStringList defaultItemIdentifiers(Toolbar*) override
    {
        return {QStringLiteral("NewNote"), ToolbarItem::SpaceItemIdentifier, QStringLiteral("Search")};
    }
    void toolbarWillAddItem(Toolbar*, ToolbarItem* item) override { added.append(item->itemIdentifier()); }
};

} // namespace

class ToolbarTest : public uitest::UiTest {};

TEST_F(ToolbarTest, ConfigurationSurvivesARestartThroughTheDefaults)
{
    const QString key = Toolbar::configurationKey(QStringLiteral("LibraryToolbar"));
    // Clears what an earlier run may have stored, which would otherwise replace the default items
    // expected first.
    UserDefaults::standardUserDefaults().removeObjectForKey(key);
    {
        ItemSource source;
        Toolbar toolbar(QStringLiteral("LibraryToolbar"));
        toolbar.setAllowsUserCustomization(true);
        toolbar.setAutosavesConfiguration(true);
        toolbar.setDelegate(&source);
        EXPECT_EQ(toolbar.itemIdentifiers(), (QStringList{"NewNote", "NSToolbarSpaceItem", "Search"}));
        // Default items are announced as well, including the space that the delegate did not make.
        EXPECT_EQ(source.added, (QStringList{"NewNote", "NSToolbarSpaceItem", "Search"}));
        // The user rearranges: through the palette and by the toolbar's menu.
        presenter().answerToolbarCustomization({QStringLiteral("Remove"), QStringLiteral("NotAllowed"),
                                                ToolbarItem::FlexibleSpaceItemIdentifier, QStringLiteral("NewNote")});
        // NotAllowed is missing from the delegate's allowed list and is dropped, while the other
        // three keep the order they were given in.
        toolbar.runCustomizationPalette(nullptr);
        toolbar.setDisplayMode(Toolbar::DisplayMode::IconOnly);
        toolbar.setSizeMode(Toolbar::SizeMode::Small);
        EXPECT_EQ(toolbar.itemIdentifiers(), (QStringList{"Remove", "NSToolbarFlexibleSpaceItem", "NewNote"}));
        // Forces the write to disk, which the second UserDefaults object below depends on.
        ASSERT_TRUE(UserDefaults::standardUserDefaults().synchronize());
    }
    // What is on disk is what the next start reads.
    UserDefaults reread(UserDefaults::standardFilePath(), true);
    const QVariantMap stored = reread.dictionaryForKey(key);
    EXPECT_EQ(stored.value(QStringLiteral("TB Item Identifiers")).toStringList(),
              (QStringList{"Remove", "NSToolbarFlexibleSpaceItem", "NewNote"}));
    // Modes are stored as plain numbers, with 2 standing for IconOnly here and for Small in the
    // next entry. Renumbering either enum would change the meaning of saved arrangements.
    EXPECT_EQ(stored.value(QStringLiteral("TB Display Mode")).toInt(), 2);
    EXPECT_EQ(stored.value(QStringLiteral("TB Size Mode")).toInt(), 2);

    // A fresh source and toolbar play the part of the next start; only the identifier links them
    // to the stored arrangement.
    ItemSource source;
    Toolbar restarted(QStringLiteral("LibraryToolbar"));
    restarted.setAutosavesConfiguration(true);
    restarted.setDelegate(&source);
    EXPECT_EQ(restarted.itemIdentifiers(), (QStringList{"Remove", "NSToolbarFlexibleSpaceItem", "NewNote"}));
    EXPECT_EQ(restarted.displayMode(), Toolbar::DisplayMode::IconOnly);
    EXPECT_EQ(restarted.sizeMode(), Toolbar::SizeMode::Small);
    // A toolbar that does not autosave starts from the defaults.
    Toolbar plain(QStringLiteral("LibraryToolbar"));
    plain.setDelegate(&source);
    EXPECT_EQ(plain.itemIdentifiers(), (QStringList{"NewNote", "NSToolbarSpaceItem", "Search"}));
}

TEST_F(ToolbarTest, ItemsValidateThroughTheirTargetsAndNotify)
{
    ItemSource source;
    uitest::Responder target;
    for (ToolbarItem* item : source.items)
        item->setTarget(&target);
    Toolbar toolbar(QStringLiteral("ValidationToolbar"));
    QStringList notices;
    // Registered before the delegate is set, so the notices for the default items are collected
    // too.
    NotificationCenter::defaultCenter().addObserver(this, QString(), &toolbar, [&](const Notification& n) {
        notices.append(n.name + QLatin1Char(' ') + dynamic_cast<ToolbarItem*>(toObject(n.userInfo.value(Toolbar::ItemKey)))->itemIdentifier());
    });
    toolbar.setDelegate(&source);
    // Position 1 is right after NewNote, and the removal further down relies on Remove still being
    // there.
    toolbar.insertItemWithItemIdentifier(QStringLiteral("Remove"), 1);
    target.disabled.insert(QStringLiteral("remove:"));
    // Items ask their targets only when validated, so a change in the target's disabled set shows
    // no effect before this call.
    toolbar.validateVisibleItems();
    EXPECT_FALSE(source.items[QStringLiteral("Remove")]->isEnabled());
    EXPECT_TRUE(source.items[QStringLiteral("NewNote")]->isEnabled());
    // A disabled item refuses to act and sends nothing, which is why the target has received just
    // one action further down.
    EXPECT_FALSE(source.items[QStringLiteral("Remove")]->performAction());
    target.disabled.clear();
    toolbar.validateVisibleItems();
    EXPECT_TRUE(source.items[QStringLiteral("Remove")]->performAction());
    EXPECT_EQ(target.received, QStringList{QStringLiteral("remove:")});
    toolbar.removeItemAtIndex(1);
    EXPECT_EQ(notices.last(), Toolbar::DidRemoveItemNotification + QStringLiteral(" Remove"));
    EXPECT_TRUE(notices.contains(Toolbar::WillAddItemNotification + QStringLiteral(" Remove")));
    // The handler writes to a local list, so it must be gone before the test returns.
    NotificationCenter::defaultCenter().removeObserver(this);

    // A group validates its subitems; an item without a target in reach is disabled.
    ToolbarItemGroup group(QStringLiteral("Search"));
    auto* orphan = new ToolbarItem(QStringLiteral("Progress"));
    orphan->setAction(QStringLiteral("noSuchAction:"));
    group.setSubitems({orphan});
    group.validate();
    EXPECT_FALSE(orphan->isEnabled());
    // The caller owns the copy. It comes back as a plain ToolbarItem pointer but is still a group,
    // and its subitem has come along.
    std::unique_ptr<ToolbarItem> copy(group.copy());
    EXPECT_EQ(static_cast<ToolbarItemGroup*>(copy.get())->subitems().size(), 1);
}
