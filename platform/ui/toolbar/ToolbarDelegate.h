#pragma once

#include <QStringList>

#include <optional>

namespace platform {

class Toolbar;
class ToolbarItem;

// Supplies a toolbar's items by identifier and the lists of identifiers it allows and starts with.
// Items the delegate hands out without a QObject parent become the toolbar's; standard identifiers
// (spaces, separator, print, customise) need no item from the delegate.
class ToolbarDelegate {
public:
    virtual ~ToolbarDelegate() = default;
    virtual ToolbarItem* itemForItemIdentifier(Toolbar* toolbar, const QString& identifier, bool willBeInserted) = 0;
    virtual QStringList allowedItemIdentifiers(Toolbar* toolbar) = 0;
    virtual QStringList defaultItemIdentifiers(Toolbar* toolbar) = 0;
    // Items that show a selection; not answering means none do.
    virtual std::optional<QStringList> selectableItemIdentifiers(Toolbar* toolbar) { return std::nullopt; }
    virtual void toolbarWillAddItem(Toolbar* toolbar, ToolbarItem* item) {}
    virtual void toolbarDidRemoveItem(Toolbar* toolbar, ToolbarItem* item) {}
};

} // namespace platform
