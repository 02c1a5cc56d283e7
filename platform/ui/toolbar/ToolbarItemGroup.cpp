/*
 * Bundles several items into one, using QObject parenting for ownership and passing validation and
 * copying on to the subitems.
 */
#include "platform/ui/toolbar/ToolbarItemGroup.h"

namespace platform {

ToolbarItemGroup::ToolbarItemGroup(const QString& identifier, QObject* parent) : ToolbarItem(identifier, parent) {}

void ToolbarItemGroup::setSubitems(const QList<ToolbarItem*>& items)
{
    // Going from [a, b] to [b, c] deletes a and keeps b. An old subitem that has since been given
    // another parent is left alone.
    for (ToolbarItem* old : m_subitems)
        if (!items.contains(old) && old->parent() == this)
            delete old;
    m_subitems = items;
    for (ToolbarItem* item : items)
        item->setParent(this);
    Q_EMIT changed();
}

void ToolbarItemGroup::validate()
{
    for (ToolbarItem* item : m_subitems)
        if (item->autovalidates())
            item->validate();
}

ToolbarItem* ToolbarItemGroup::copy() const
{
    auto* group = new ToolbarItemGroup(itemIdentifier());
    copySettingsTo(group);
    QList<ToolbarItem*> copies;
    // The virtual copy() lets a nested group duplicate its own subitems too.
    for (ToolbarItem* item : m_subitems)
        copies.append(item->copy());
    group->setSubitems(copies);
    return group;
}

} // namespace platform
