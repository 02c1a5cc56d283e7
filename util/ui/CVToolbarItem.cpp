/*
 * Fixes an item's minimum and maximum to one square size, so it cannot stretch, and lets its
 * target decide whether it is enabled. The size is read when the item is set up or copied, not
 * when the toolbar's mode changes later.
 */
#include "util/ui/CVToolbarItem.h"

#include "platform/ui/app/ToolbarItemValidation.h"
#include "platform/ui/control/Control.h"
#include "platform/ui/toolbar/Toolbar.h"

using namespace platform;

CVToolbarItem::CVToolbarItem(const QString& identifier, QObject* parent) : ToolbarItem(identifier, parent) {}

QSizeF CVToolbarItem::sizeForToolbar(const Toolbar* toolbar)
{
    const bool small = toolbar && toolbar->sizeMode() == Toolbar::SizeMode::Small;
    return small ? QSizeF(24, 24) : QSizeF(32, 32);
}

void CVToolbarItem::awakeFromNib()
{
    const QSizeF size = sizeForToolbar(toolbar());
    setMinSize(size);
    setMaxSize(size);
}

void CVToolbarItem::validate()
{
    if (!qobject_cast<Control*>(view()))
        return;
    // A target without the validation interface, or no target, leaves the enabled state as it was.
    if (auto* validator = dynamic_cast<ToolbarItemValidation*>(target()))
        setEnabled(validator->validateToolbarItem(this));
}

ToolbarItem* CVToolbarItem::copy() const
{
    auto* item = new CVToolbarItem(itemIdentifier());
    copySettingsTo(item);
    // Set after copySettingsTo, so the size rule wins over whatever sizes the settings brought
    // along.
    const QSizeF size = sizeForToolbar(toolbar());
    item->setMinSize(size);
    item->setMaxSize(size);
    return item;
}
