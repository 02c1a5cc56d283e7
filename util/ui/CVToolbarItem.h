#pragma once

#include "platform/ui/toolbar/ToolbarItem.h"

// A toolbar item with a view, square at 24 points in a small toolbar and 32 otherwise, that its target
// validates.
//
// Copies keep the size rule; the target validates the item only when its view is a control.
class CVToolbarItem : public platform::ToolbarItem {
    Q_OBJECT

public:
    explicit CVToolbarItem(const QString& identifier, QObject* parent = nullptr);

    // Runs once the layout has built the item: takes the size of the toolbar's size mode.
    void awakeFromNib();
    // Only items whose view is a control, and only when the target validates toolbar items.
    void validate() override;
    // The copy (for the customisation palette) has the size of this item's toolbar's size mode.
    platform::ToolbarItem* copy() const override;

    // 24 by 24 points for a small toolbar, 32 by 32 otherwise (no toolbar counts as regular).
    static QSizeF sizeForToolbar(const platform::Toolbar* toolbar);
};
