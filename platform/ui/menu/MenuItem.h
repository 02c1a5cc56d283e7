#pragma once

#include "platform/core/Object.h"
#include "platform/ui/app/ValidatedUserInterfaceItem.h"
#include "platform/ui/drawing/Image.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>

class QAction;

namespace platform {

class Menu;

// One item of a menu: title, the action it sends (a selector name) to its target or the responder chain,
// tag, represented object, state, indentation, image and key equivalent, or a submenu. Its QAction is
// what Qt shows.
class MenuItem : public QObject, public Object, public ValidatedUserInterfaceItem {
    Q_OBJECT

public:
    enum State { OffState = 0, OnState = 1, MixedState = -1 };

    explicit MenuItem(const QString& title = QString(), const QString& action = QString(),
                      const QString& keyEquivalent = QString());
    ~MenuItem() override;
    static MenuItem* separatorItem();

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString action() const override { return m_action; }
    void setAction(const QString& action) { m_action = action; }
    QObject* target() const { return m_target; }
    void setTarget(QObject* target) { m_target = target; }
    int tag() const override { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }
    int state() const { return m_state; }
    void setState(int state);
    int indentationLevel() const { return m_indentation; }
    void setIndentationLevel(int level);
    Image image() const { return m_image; }
    void setImage(const Image& image);
    QString keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(const QString& key);
    quint64 keyEquivalentModifierMask() const { return m_keyModifiers; }
    void setKeyEquivalentModifierMask(quint64 mask);
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& toolTip);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool isSeparatorItem() const { return m_separator; }

    Menu* submenu() const;
    // The item owns its submenu.
    void setSubmenu(Menu* submenu);
    bool hasSubmenu() const;
    Menu* menu() const;

    // Validates (when the menu enables its items) and sends the action; answers whether it was sent.
    bool performAction();

    QAction* qAction() const { return m_qAction; }

    // Keys for bindings: "title", "enabled", "hidden", "state" and "value" (the item is on). An item whose
    // "value" is bound shows a check mark while the value is true and, chosen, writes the other value back
    // before it sends its action; several differing values show the mixed state.
    QVariant boundValue() const { return m_state == OnState; }
    void setBoundValue(const QVariant& value);

protected:
    const KeyValueAccessors* accessors() const override;

private:
    void chosen();
    void updateAction();

    QString m_title;
    QString m_action;
    QPointer<QObject> m_target;
    int m_tag = 0;
    QVariant m_representedObject;
    int m_state = OffState;
    int m_indentation = 0;
    Image m_image;
    QString m_keyEquivalent;
    quint64 m_keyModifiers;
    QString m_toolTip;
    bool m_enabled = true;
    bool m_hidden = false;
    bool m_separator = false;
    QPointer<Menu> m_submenu;
    QAction* m_qAction;
};

} // namespace platform
