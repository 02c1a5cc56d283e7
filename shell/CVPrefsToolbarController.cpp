/*
 * Answers a toolbar's delegate questions from items built once, in the constructor. createToolbar
 * makes an item for each pane and then the toolbar itself, which gets this object as its delegate.
 * From then on the delegate methods only look things up: items come from a hash keyed by
 * identifier, the allowed list from the order of creation, and the default and selectable lists
 * from shownIdentifiers. Whether the shelf pane is available is settled at construction and
 * affects only those last two lists.
 */
#include "shell/CVPrefsToolbarController.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/toolbar/Toolbar.h"
#include "platform/ui/toolbar/ToolbarItem.h"

QStringList CVPrefsToolbarController::paneIdentifiers()
{
    return {GeneralPrefsIdentifier, ImportPrefsIdentifier, ShelfPrefsIdentifier, PreviewPrefsIdentifier,
            TagsPrefsIdentifier, SoftwareUpdatePrefsIdentifier, AdvancedPrefsIdentifier};
}

CVPrefsToolbarController::CVPrefsToolbarController(bool shelfPaneAvailable) : m_shelfPaneAvailable(shelfPaneAvailable)
{
    createToolbar();
}

CVPrefsToolbarController::~CVPrefsToolbarController()
{
    // The body runs before the members are destroyed, so the toolbar still exists here. Clearing
    // its delegate keeps it from calling back into this object while it is torn down.
    if (m_toolbar)
        m_toolbar->setDelegate(nullptr);
    // An item with a parent is left for that parent to delete, and one already deleted reads as
    // null through its QPointer. What remains are items without an owner, which would otherwise
    // leak.
    for (const QPointer<platform::ToolbarItem>& item : std::as_const(m_items))
        if (item && !item->parent())
            delete item.data();
}

void CVPrefsToolbarController::createToolbar()
{
    using platform::localizedString;
    createItem(GeneralPrefsIdentifier, GeneralPrefsIdentifier, localizedString(QStringLiteral("General")),
               localizedString(QStringLiteral("General Preferences")), QStringLiteral("showGeneralPrefs:"));
    createItem(ImportPrefsIdentifier, ImportPrefsIdentifier, localizedString(QStringLiteral("Import")),
               localizedString(QStringLiteral("Import Preferences")), QStringLiteral("showImportPrefs:"));
    createItem(PreviewPrefsIdentifier, PreviewPrefsIdentifier, localizedString(QStringLiteral("Previews")),
               localizedString(QStringLiteral("Preview Preferences")), QStringLiteral("showPreviewPrefs:"));
    createItem(ShelfPrefsIdentifier, ShelfPrefsIdentifier, localizedString(QStringLiteral("Shelf")),
               localizedString(QStringLiteral("Shelf Preferences")), QStringLiteral("showShelfPrefs:"));
    createItem(TagsPrefsIdentifier, TagsPrefsIdentifier, localizedString(QStringLiteral("Tags")),
               localizedString(QStringLiteral("Tags Preferences")), QStringLiteral("showTagsPrefs:"));
    createItem(SoftwareUpdatePrefsIdentifier, SoftwareUpdatePrefsIdentifier, localizedString(QStringLiteral("Update")),
               localizedString(QStringLiteral("Software Update Preferences")), QStringLiteral("showSoftwareUpdatePrefs:"));
    createItem(AdvancedPrefsIdentifier, AdvancedPrefsIdentifier, localizedString(QStringLiteral("Advanced")),
               localizedString(QStringLiteral("Advanced Preferences")), QStringLiteral("showAdvancedPrefs:"));
    m_toolbar = std::make_unique<platform::Toolbar>(ToolbarIdentifier);
    m_toolbar->setAllowsUserCustomization(false);
    m_toolbar->setAutosavesConfiguration(false);
    m_toolbar->setDisplayMode(platform::Toolbar::DisplayMode::IconAndLabel);
    // Set last, when the items and both lists can already answer whatever the toolbar asks.
    m_toolbar->setDelegate(this);
}

void CVPrefsToolbarController::createItem(const QString& imageName, const QString& identifier, const QString& label,
                                          const QString& toolTip, const QString& action)
{
    auto* item = new platform::ToolbarItem(identifier);
    item->setImage(platform::Image::imageNamed(imageName));
    item->setLabel(label);
    item->setPaletteLabel(label);
    item->setToolTip(toolTip);
    // No target: the action goes up the responder chain to the window controller.
    item->setTarget(nullptr);
    item->setAction(action);
    // QHash keeps no order, so the identifier also goes into a list that remembers the order of
    // creation.
    m_items.insert(identifier, item);
    m_itemIdentifiers.append(identifier);
}

// Filters a fresh copy of the pane list: without a shelf pane, seven identifiers become six and
// the others keep their order.
QStringList CVPrefsToolbarController::shownIdentifiers() const
{
    QStringList identifiers = paneIdentifiers();
    if (!m_shelfPaneAvailable)
        identifiers.removeAll(ShelfPrefsIdentifier);
    return identifiers;
}

// Hands out the same stored item each time instead of a new one; an unknown identifier gives null.
platform::ToolbarItem* CVPrefsToolbarController::itemForItemIdentifier(platform::Toolbar*, const QString& identifier, bool)
{
    return m_items.value(identifier);
}

// Still contains the Shelf identifier when the shelf pane is unavailable, unlike the default and
// selectable lists.
QStringList CVPrefsToolbarController::allowedItemIdentifiers(platform::Toolbar*) { return m_itemIdentifiers; }

QStringList CVPrefsToolbarController::defaultItemIdentifiers(platform::Toolbar*) { return shownIdentifiers(); }

std::optional<QStringList> CVPrefsToolbarController::selectableItemIdentifiers(platform::Toolbar*)
{
    return shownIdentifiers();
}
