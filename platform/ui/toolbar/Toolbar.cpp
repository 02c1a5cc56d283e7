/*
 * Builds a toolbar's items from identifiers, tells the delegate and observers as items come and
 * go, and mirrors the arrangement into the user defaults. Setting a delegate or a list of
 * identifiers goes through loadItems, which empties the list and refills it with makeItem and
 * addItem. The public mutators that alter items, modes or visibility finish in saveConfiguration,
 * which decides whether to write. The m_loading flag is shared between them, so that applying a
 * stored arrangement doesn't write back half-applied states.
 */
#include "platform/ui/toolbar/Toolbar.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/toolbar/ToolbarDelegate.h"
#include "platform/ui/toolbar/ToolbarItem.h"
#include "platform/ui/toolbar/ToolbarItemGroup.h"
#include "platform/ui/window/Window.h"

namespace platform {

namespace {
const QString identifiersKey = QStringLiteral("TB Item Identifiers");
const QString displayModeKey = QStringLiteral("TB Display Mode");
const QString sizeModeKey = QStringLiteral("TB Size Mode");
const QString iconSizeModeKey = QStringLiteral("TB Icon Size Mode");
const QString isShownKey = QStringLiteral("TB Is Shown");
} // namespace

Toolbar::Toolbar(const QString& identifier, QObject* parent) : QObject(parent), m_identifier(identifier) {}

Toolbar::~Toolbar() = default;

// One defaults entry per identifier: "Main" is stored under "NSToolbar Configuration Main".
QString Toolbar::configurationKey(const QString& identifier) { return QStringLiteral("NSToolbar Configuration ") + identifier; }

// The delegate is not owned and is kept as a plain pointer, so pass null before it is destroyed.
// Passing null leaves the current items in place.
void Toolbar::setDelegate(ToolbarDelegate* delegate)
{
    // Stored first because defaultItemIdentifiers and loadItems both reach the delegate through
    // m_delegate.
    m_delegate = delegate;
    if (!delegate)
        return;
    QStringList identifiers = defaultItemIdentifiers();
    if (m_autosaves) {
        const QVariantMap saved = UserDefaults::standardUserDefaults().dictionaryForKey(configurationKey(m_identifier));
        if (saved.contains(identifiersKey)) {
            // With the flag already set, the save that ends setConfigurationFromDictionary is
            // skipped too, so reading the stored arrangement writes nothing.
            m_loading = true;
            setConfigurationFromDictionary(saved);
            m_loading = false;
            return;
        }
    }
    loadItems(identifiers);
}

QStringList Toolbar::allowedItemIdentifiers() { return m_delegate ? m_delegate->allowedItemIdentifiers(this) : QStringList(); }

QStringList Toolbar::defaultItemIdentifiers() { return m_delegate ? m_delegate->defaultItemIdentifiers(this) : QStringList(); }

// Tries the cheapest source first: an item already in the toolbar, then a temporary standard item,
// then the delegate, which is passed false here because the item won't be inserted.
QString Toolbar::paletteLabelForItemIdentifier(const QString& identifier)
{
    for (ToolbarItem* item : m_items)
        if (item->itemIdentifier() == identifier)
            return item->paletteLabel();
    if (ToolbarItem::isStandardIdentifier(identifier)) {
        std::unique_ptr<ToolbarItem> standard(ToolbarItem::standardItem(identifier));
        return standard->paletteLabel();
    }
    ToolbarItem* item = m_delegate ? m_delegate->itemForItemIdentifier(this, identifier, false) : nullptr;
    const QString label = item ? item->paletteLabel() : QString();
    // An item without a parent belongs to nobody and is deleted here; one with a parent is left to
    // its owner. The label was copied beforehand, so it outlives the item.
    if (item && !item->parent())
        delete item;
    return label;
}

// Standard identifiers win over the delegate, which is asked only when standardItem returns null.
// The result is null when neither knows the identifier.
ToolbarItem* Toolbar::makeItem(const QString& identifier)
{
    ToolbarItem* item = ToolbarItem::standardItem(identifier);
    if (!item && m_delegate)
        item = m_delegate->itemForItemIdentifier(this, identifier, true);
    if (!item)
        return nullptr;
    // The toolbar becomes owner only of items that have no parent yet; an existing parent keeps
    // its ownership.
    if (!item->parent())
        item->setParent(this);
    return item;
}

// The delegate and observers hear of the item before it is in m_items, though its m_toolbar
// already points here.
void Toolbar::addItem(ToolbarItem* item, int index)
{
    item->m_toolbar = this;
    if (m_delegate)
        m_delegate->toolbarWillAddItem(this, item);
    NotificationCenter::defaultCenter().postNotificationName(WillAddItemNotification, this, {{ItemKey, fromObject(item)}});
    // With three items, an index of -1 inserts at 0 and 99 appends at 3.
    m_items.insert(std::clamp(index, 0, int(m_items.size())), item);
}

// Identifiers that yield no item are skipped without leaving a gap, and itemsChanged is emitted
// once for the whole reload.
void Toolbar::loadItems(const QStringList& identifiers)
{
    clearItems();
    for (const QString& identifier : identifiers)
        if (ToolbarItem* item = makeItem(identifier))
            addItem(item, int(m_items.size()));
    Q_EMIT itemsChanged();
}

// Removes from the end, announcing each item after it has left m_items but while its m_toolbar is
// still set. The items are not deleted, and emitting itemsChanged is left to the caller.
void Toolbar::clearItems()
{
    while (!m_items.isEmpty()) {
        ToolbarItem* item = m_items.takeLast();
        NotificationCenter::defaultCenter().postNotificationName(DidRemoveItemNotification, this, {{ItemKey, fromObject(item)}});
        if (m_delegate)
            m_delegate->toolbarDidRemoveItem(this, item);
        item->m_toolbar = nullptr;
    }
}

QStringList Toolbar::itemIdentifiers() const
{
    QStringList identifiers;
    for (ToolbarItem* item : m_items)
        identifiers.append(item->itemIdentifier());
    return identifiers;
}

QList<ToolbarItem*> Toolbar::visibleItems() const { return m_visible ? m_items : QList<ToolbarItem*>(); }

void Toolbar::insertItemWithItemIdentifier(const QString& identifier, int index)
{
    ToolbarItem* item = makeItem(identifier);
    if (!item)
        return;
    addItem(item, index);
    Q_EMIT itemsChanged();
    saveConfiguration();
}

void Toolbar::removeItemAtIndex(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    ToolbarItem* item = m_items.takeAt(index);
    NotificationCenter::defaultCenter().postNotificationName(DidRemoveItemNotification, this, {{ItemKey, fromObject(item)}});
    if (m_delegate)
        m_delegate->toolbarDidRemoveItem(this, item);
    item->m_toolbar = nullptr;
    Q_EMIT itemsChanged();
    saveConfiguration();
}

// Without a delegate the allowed list is empty, so only standard identifiers survive. Duplicates
// are kept, each producing its own item.
void Toolbar::setItemIdentifiers(const QStringList& identifiers)
{
    // Only identifiers the delegate allows (and the standard ones) are kept.
    const QStringList allowed = allowedItemIdentifiers();
    QStringList kept;
    for (const QString& identifier : identifiers)
        if (allowed.contains(identifier) || ToolbarItem::isStandardIdentifier(identifier))
            kept.append(identifier);
    loadItems(kept);
    // Must follow loadItems, since the saved list is read from the items actually built.
    saveConfiguration();
}

// Emits and saves even when the mode is unchanged, unlike setVisible.
void Toolbar::setDisplayMode(DisplayMode mode)
{
    m_displayMode = mode;
    Q_EMIT modesChanged();
    saveConfiguration();
}

void Toolbar::setSizeMode(SizeMode mode)
{
    m_sizeMode = mode;
    Q_EMIT modesChanged();
    saveConfiguration();
}

void Toolbar::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    Q_EMIT visibilityChanged(visible);
    saveConfiguration();
}

// False both when the delegate returns no list and when the list lacks the identifier. The cast is
// needed because the delegate takes a non-const toolbar.
bool Toolbar::isSelectableItemIdentifier(const QString& identifier) const
{
    if (!m_delegate || identifier.isEmpty())
        return false;
    const std::optional<QStringList> selectable = m_delegate->selectableItemIdentifiers(const_cast<Toolbar*>(this));
    return selectable && selectable->contains(identifier);
}

void Toolbar::setSelectedItemIdentifier(const QString& identifier)
{
    // An empty identifier passes and clears the selection; without a delegate there is nothing to
    // check against, so any identifier is accepted.
    if (m_delegate && !identifier.isEmpty() && !isSelectableItemIdentifier(identifier))
        return;
    if (identifier == m_selectedIdentifier)
        return;
    m_selectedIdentifier = identifier;
    Q_EMIT selectedItemChanged();
}

// Turning this on adopts a stored arrangement if there is one, and otherwise stores the current
// one at once. Before a delegate is set only the flag changes, and setDelegate does the loading
// later.
void Toolbar::setAutosavesConfiguration(bool flag)
{
    m_autosaves = flag;
    if (!flag || !m_delegate)
        return;
    const QVariantMap saved = UserDefaults::standardUserDefaults().dictionaryForKey(configurationKey(m_identifier));
    if (saved.contains(identifiersKey)) {
        m_loading = true;
        setConfigurationFromDictionary(saved);
        m_loading = false;
    } else {
        saveConfiguration();
    }
}

QVariantMap Toolbar::configurationDictionary() const
{
    QVariantMap configuration;
    configuration.insert(identifiersKey, itemIdentifiers());
    configuration.insert(displayModeKey, int(m_displayMode));
    configuration.insert(sizeModeKey, int(m_sizeMode));
    // Repeats the size mode; setConfigurationFromDictionary reads back only the entry under
    // sizeModeKey.
    configuration.insert(iconSizeModeKey, int(m_sizeMode));
    configuration.insert(isShownKey, m_visible ? 1 : 0);
    return configuration;
}

// Keys absent from the dictionary leave their settings untouched. The setters still emit their
// signals, but their own saves are held back in favour of one at the end.
void Toolbar::setConfigurationFromDictionary(const QVariantMap& configuration)
{
    // Restoring the previous value, rather than false, keeps saving suppressed when the caller is
    // itself loading.
    const bool wasLoading = m_loading;
    m_loading = true;
    // Stored numbers are forced into the enum's range: 7 becomes 3 (LabelOnly), -1 becomes 0
    // (Default).
    if (configuration.contains(displayModeKey))
        setDisplayMode(DisplayMode(std::clamp(configuration.value(displayModeKey).toInt(), 0, 3)));
    if (configuration.contains(sizeModeKey))
        setSizeMode(SizeMode(std::clamp(configuration.value(sizeModeKey).toInt(), 0, 2)));
    if (configuration.contains(isShownKey))
        setVisible(configuration.value(isShownKey).toBool());
    if (configuration.contains(identifiersKey)) {
        QStringList identifiers;
        for (const QVariant& value : configuration.value(identifiersKey).toList())
            identifiers.append(value.toString());
        setItemIdentifiers(identifiers);
    }
    m_loading = wasLoading;
    saveConfiguration();
}

// Without a delegate nothing is written: a setVisible call made before setDelegate would otherwise
// replace the stored arrangement before it had been read.
void Toolbar::saveConfiguration()
{
    if (!m_autosaves || m_loading || !m_delegate)
        return;
    UserDefaults::standardUserDefaults().setObject(configurationDictionary(), configurationKey(m_identifier));
}

void Toolbar::runCustomizationPalette(QObject*)
{
    if (!m_allowsUserCustomization || m_customizing)
        return;
    // Held while the palette runs, so a second request in the meantime returns at once.
    m_customizing = true;
    const QStringList identifiers = Presenter::shared().runToolbarCustomization(*this);
    m_customizing = false;
    // An unchanged arrangement skips the rebuild, which would replace every item and notify
    // observers for each.
    if (identifiers != itemIdentifiers())
        setItemIdentifiers(identifiers);
}

// Validates nothing while the toolbar is hidden, because visibleItems is then empty.
void Toolbar::validateVisibleItems()
{
    for (ToolbarItem* item : visibleItems())
        if (item->autovalidates())
            item->validate();
}

Window* Toolbar::window() const { return m_window; }

// The window is held through a QPointer, so it isn't owned and window() returns null once it is
// destroyed.
void Toolbar::setWindow(Window* window) { m_window = window; }

} // namespace platform
