#pragma once

#include "platform/core/Object.h"
#include "platform/ui/app/ValidatedUserInterfaceItem.h"
#include "platform/ui/drawing/Image.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>

class QWidget;

namespace platform {

class MenuItem;
class Toolbar;

// One item of a toolbar: a button with image and label that sends its action (to its target or through
// the responder chain), or a view of its own with a minimum and maximum size. Items validate themselves
// through their target's validateToolbarItem while the toolbar is shown.
class ToolbarItem : public QObject, public Object, public ValidatedUserInterfaceItem {
    Q_OBJECT

public:
    static inline const QString SpaceItemIdentifier = QStringLiteral("NSToolbarSpaceItem");
    static inline const QString FlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");
    static inline const QString SeparatorItemIdentifier = QStringLiteral("NSToolbarSeparatorItem");
    static inline const QString PrintItemIdentifier = QStringLiteral("NSToolbarPrintItem");
    static inline const QString CustomizeToolbarItemIdentifier = QStringLiteral("NSToolbarCustomizeToolbarItem");
    static inline const QString ShowColorsItemIdentifier = QStringLiteral("NSToolbarShowColorsItem");
    static inline const QString ShowFontsItemIdentifier = QStringLiteral("NSToolbarShowFontsItem");
    enum VisibilityPriority : int { VisibilityPriorityLow = -1000, VisibilityPriorityStandard = 0, VisibilityPriorityHigh = 1000, VisibilityPriorityUser = 2000 };

    explicit ToolbarItem(const QString& identifier, QObject* parent = nullptr);
    ~ToolbarItem() override;
    // The item the toolbar makes for a standard identifier, or null.
    static ToolbarItem* standardItem(const QString& identifier);
    static bool isStandardIdentifier(const QString& identifier);

    QString itemIdentifier() const { return m_identifier; }
    QString label() const { return m_label; }
    void setLabel(const QString& label);
    QString paletteLabel() const { return m_paletteLabel.isEmpty() ? m_label : m_paletteLabel; }
    void setPaletteLabel(const QString& label) { m_paletteLabel = label; }
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& toolTip);
    Image image() const { return m_image; }
    void setImage(const Image& image);
    // The item owns its view.
    QWidget* view() const;
    void setView(QWidget* view);
    QSizeF minSize() const { return m_minSize; }
    void setMinSize(const QSizeF& size);
    QSizeF maxSize() const { return m_maxSize; }
    void setMaxSize(const QSizeF& size);
    QString action() const override { return m_action; }
    void setAction(const QString& action) { m_action = action; }
    QObject* target() const { return m_target; }
    void setTarget(QObject* target) { m_target = target; }
    int tag() const override { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool autovalidates() const { return m_autovalidates; }
    void setAutovalidates(bool flag) { m_autovalidates = flag; }
    int visibilityPriority() const { return m_visibilityPriority; }
    void setVisibilityPriority(int priority) { m_visibilityPriority = priority; }
    // The item owns its menu form.
    MenuItem* menuFormRepresentation() const;
    void setMenuFormRepresentation(MenuItem* item);
    Toolbar* toolbar() const;

    // Enables the item by its target's validation (items with a view are left alone).
    virtual void validate();
    // A new item with the same identifier and settings (not the view), for the customisation palette.
    virtual ToolbarItem* copy() const;
    // Sends the action, as a click does.
    bool performAction();

Q_SIGNALS:
    void changed();

protected:
    void copySettingsTo(ToolbarItem* item) const;

private:
    friend class Toolbar;
    QString m_identifier;
    QString m_label;
    QString m_paletteLabel;
    QString m_toolTip;
    Image m_image;
    QPointer<QWidget> m_view;
    QSizeF m_minSize;
    QSizeF m_maxSize;
    QString m_action;
    QPointer<QObject> m_target;
    int m_tag = 0;
    bool m_enabled = true;
    bool m_autovalidates = true;
    int m_visibilityPriority = VisibilityPriorityStandard;
    QPointer<MenuItem> m_menuForm;
    QPointer<Toolbar> m_toolbar;
};

} // namespace platform
