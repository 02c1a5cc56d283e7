/*
 * Keeps a tab's title and flags observable. The setters here hand changeValue a key along with the
 * new value, and accessors offers the same keys for access by name, so bindings and the observers
 * in CVTabItemView rely on the spellings agreeing. The identifier has no setter, which lets views
 * be looked up by it.
 */
#include "util/ui/CVTabItem.h"

#include "platform/core/Accessors.h"

using namespace platform;

CVTabItem::CVTabItem(const QString& title, const QString& identifier) : m_identifier(identifier), m_title(title) {}

void CVTabItem::setTitle(const QString& title) { changeValue(m_title, title, QStringLiteral("title")); }
void CVTabItem::setIsActiveTab(bool flag) { changeValue(m_isActiveTab, flag, QStringLiteral("isActiveTab")); }
void CVTabItem::setIsEdited(bool flag) { changeValue(m_isEdited, flag, QStringLiteral("isEdited")); }
void CVTabItem::setIsCloseable(bool flag) { changeValue(m_isCloseable, flag, QStringLiteral("isCloseable")); }
void CVTabItem::setDrawActiveTabBorder(bool flag)
{
    changeValue(m_drawActiveTabBorder, flag, QStringLiteral("drawActiveTabBorder"));
}
void CVTabItem::setIsLocked(bool flag) { changeValue(m_isLocked, flag, QStringLiteral("isLocked")); }

const KeyValueAccessors* CVTabItem::accessors() const
{
    // Built on the first call and shared by the instances, on top of Object's table.
    static const Accessors<CVTabItem> table =
        Accessors<CVTabItem>(Object::accessors())
            .property("title", &CVTabItem::title, &CVTabItem::setTitle)
            .property("isActiveTab", &CVTabItem::isActiveTab, &CVTabItem::setIsActiveTab)
            .property("isEdited", &CVTabItem::isEdited, &CVTabItem::setIsEdited)
            .property("isCloseable", &CVTabItem::isCloseable, &CVTabItem::setIsCloseable)
            .property("drawActiveTabBorder", &CVTabItem::drawActiveTabBorder, &CVTabItem::setDrawActiveTabBorder)
            .property("isLocked", &CVTabItem::isLocked, &CVTabItem::setIsLocked);
    return &table;
}
