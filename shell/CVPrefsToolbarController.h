#pragma once

#include "platform/ui/toolbar/ToolbarDelegate.h"
#include "platform/ui/toolbar/ToolbarItem.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace platform {
class Toolbar;
class ToolbarItem;
}

// Serves the preferences window's toolbar ("Prefs Toolbar", not customisable): one selectable item per
// pane, whose action travels the responder chain to the window controller. The items are made in the
// order General, Import, Previews, Shelf, Tags, Update, Advanced (the allowed list); the toolbar shows
// them in the order General, Import, Shelf, Previews, Tags, Update, Advanced. The Shelf item is made
// but shown only while a shelf pane exists (shelfPaneAvailable).
class CVPrefsToolbarController : public platform::ToolbarDelegate {
public:
    static inline const QString ToolbarIdentifier = QStringLiteral("Prefs Toolbar");
    static inline const QString GeneralPrefsIdentifier = QStringLiteral("GeneralPrefs");
    static inline const QString ImportPrefsIdentifier = QStringLiteral("ImportPrefs");
    static inline const QString ShelfPrefsIdentifier = QStringLiteral("ShelfPrefs");
    static inline const QString PreviewPrefsIdentifier = QStringLiteral("PreviewPrefs");
    static inline const QString TagsPrefsIdentifier = QStringLiteral("TagsPrefs");
    static inline const QString SoftwareUpdatePrefsIdentifier = QStringLiteral("SoftwareUpdatePrefs");
    static inline const QString AdvancedPrefsIdentifier = QStringLiteral("AdvancedPrefs");
    // The seven panes in the toolbar's order.
    static QStringList paneIdentifiers();

    explicit CVPrefsToolbarController(bool shelfPaneAvailable);
    ~CVPrefsToolbarController() override;

    platform::Toolbar* toolbar() const { return m_toolbar.get(); }
    QStringList itemIdentifiersArray() const { return m_itemIdentifiers; }
    platform::ToolbarItem* item(const QString& identifier) const { return m_items.value(identifier); }

    platform::ToolbarItem* itemForItemIdentifier(platform::Toolbar* toolbar, const QString& identifier, bool willBeInserted) override;
    QStringList allowedItemIdentifiers(platform::Toolbar* toolbar) override;
    QStringList defaultItemIdentifiers(platform::Toolbar* toolbar) override;
    std::optional<QStringList> selectableItemIdentifiers(platform::Toolbar* toolbar) override;

private:
    void createToolbar();
    void createItem(const QString& imageName, const QString& identifier, const QString& label, const QString& toolTip,
                    const QString& action);
    QStringList shownIdentifiers() const;

    QStringList m_itemIdentifiers;
    QHash<QString, QPointer<platform::ToolbarItem>> m_items;
    std::unique_ptr<platform::Toolbar> m_toolbar;
    bool m_shelfPaneAvailable;
};
