#pragma once

#include "platform/ui/toolbar/ToolbarItem.h"

namespace platform {

// Items shown side by side as one toolbar item; the group owns its subitems, which are not offered on
// their own.
class ToolbarItemGroup : public ToolbarItem {
    Q_OBJECT

public:
    explicit ToolbarItemGroup(const QString& identifier, QObject* parent = nullptr);

    QList<ToolbarItem*> subitems() const { return m_subitems; }
    void setSubitems(const QList<ToolbarItem*>& items);

    // Validates each subitem.
    void validate() override;
    ToolbarItem* copy() const override;

private:
    QList<ToolbarItem*> m_subitems;
};

} // namespace platform
