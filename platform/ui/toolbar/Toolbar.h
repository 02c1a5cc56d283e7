#pragma once

#include "platform/core/Object.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace platform {

class ToolbarDelegate;
class ToolbarItem;
class Window;

// A window's toolbar: items by identifier from the delegate, display and size modes, visibility, and the
// user's arrangement. With autosaving on, the arrangement lives in the user defaults under
// "NSToolbar Configuration <identifier>" (keys "TB Item Identifiers", "TB Display Mode", "TB Size Mode",
// "TB Icon Size Mode", "TB Is Shown") and a toolbar of the same identifier starts from it.
class Toolbar : public QObject, public Object {
    Q_OBJECT

public:
    enum class DisplayMode { Default = 0, IconAndLabel = 1, IconOnly = 2, LabelOnly = 3 };
    enum class SizeMode { Default = 0, Regular = 1, Small = 2 };

    static inline const QString WillAddItemNotification = QStringLiteral("ToolbarWillAddItemNotification");
    static inline const QString DidRemoveItemNotification = QStringLiteral("ToolbarDidRemoveItemNotification");
    // The user-info key of both notifications: the item.
    static inline const QString ItemKey = QStringLiteral("item");

    explicit Toolbar(const QString& identifier, QObject* parent = nullptr);
    ~Toolbar() override;

    QString identifier() const { return m_identifier; }
    ToolbarDelegate* delegate() const { return m_delegate; }
    // Setting the delegate builds the items: from the saved arrangement when autosaving, else the defaults.
    void setDelegate(ToolbarDelegate* delegate);

    QList<ToolbarItem*> items() const { return m_items; }
    QStringList itemIdentifiers() const;
    QList<ToolbarItem*> visibleItems() const;
    void insertItemWithItemIdentifier(const QString& identifier, int index);
    void removeItemAtIndex(int index);
    // Replaces the arrangement (what the customisation palette does).
    void setItemIdentifiers(const QStringList& identifiers);
    QStringList allowedItemIdentifiers();
    QStringList defaultItemIdentifiers();
    QString paletteLabelForItemIdentifier(const QString& identifier);

    DisplayMode displayMode() const { return m_displayMode; }
    virtual void setDisplayMode(DisplayMode mode);
    SizeMode sizeMode() const { return m_sizeMode; }
    virtual void setSizeMode(SizeMode mode);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    // The item shown as chosen among the delegate's selectable items (a preferences window's pane).
    QString selectedItemIdentifier() const { return m_selectedIdentifier; }
    void setSelectedItemIdentifier(const QString& identifier);
    bool isSelectableItemIdentifier(const QString& identifier) const;

    bool allowsUserCustomization() const { return m_allowsUserCustomization; }
    void setAllowsUserCustomization(bool flag) { m_allowsUserCustomization = flag; }
    bool autosavesConfiguration() const { return m_autosaves; }
    void setAutosavesConfiguration(bool flag);
    QVariantMap configurationDictionary() const;
    void setConfigurationFromDictionary(const QVariantMap& configuration);
    static QString configurationKey(const QString& identifier);

    Q_INVOKABLE void runCustomizationPalette(QObject* sender);
    bool customizationPaletteIsRunning() const { return m_customizing; }
    void validateVisibleItems();

    Window* window() const;
    void setWindow(Window* window);

Q_SIGNALS:
    void itemsChanged();
    void modesChanged();
    void selectedItemChanged();
    void visibilityChanged(bool visible);

private:
    ToolbarItem* makeItem(const QString& identifier);
    void addItem(ToolbarItem* item, int index);
    void saveConfiguration();
    void loadItems(const QStringList& identifiers);
    void clearItems();

    QString m_identifier;
    ToolbarDelegate* m_delegate = nullptr;
    QList<ToolbarItem*> m_items;
    DisplayMode m_displayMode = DisplayMode::Default;
    SizeMode m_sizeMode = SizeMode::Default;
    bool m_visible = true;
    QString m_selectedIdentifier;
    bool m_allowsUserCustomization = false;
    bool m_autosaves = false;
    bool m_customizing = false;
    bool m_loading = false;
    QPointer<Window> m_window;
};

} // namespace platform
