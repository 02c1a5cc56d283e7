/*
 * Checks that a menu item's state and enabled flag follow settings held in UserDefaults through a
 * UserDefaultsController, and that choosing the item writes the flipped value back until the
 * binding is removed.
 */
#include "platform/core/UserDefaults.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/ui/menu/MenuItem.h"
#include "tests/support/TestHelpers.h"

#include <QAction>

#include <gtest/gtest.h>

using namespace platform;

TEST(MenuItemBindingTest, AMenuItemBoundToASettingShowsAndTogglesIt)
{
    UserDefaults defaults(test::makeTemporaryFolder() + "/defaults.plist");
    // Takes the address of defaults, so it is declared after it and destroyed before it.
    UserDefaultsController controller(&defaults);
    // Stored before bind, so the checks right after binding show that the current value is applied
    // without waiting for a change.
    defaults.setBool(true, "ShowSizeColumn");
    MenuItem item(QStringLiteral("Size"), QStringLiteral("toggleColumnVisibility:"));
    ASSERT_TRUE(bind(&item, "value", &controller, UserDefaultsController::keyPathForKey("ShowSizeColumn")));
    EXPECT_EQ(item.state(), MenuItem::OnState);
    EXPECT_TRUE(item.qAction()->isChecked());
    defaults.setBool(false, "ShowSizeColumn");
    EXPECT_EQ(item.state(), MenuItem::OffState);
    // Choosing the item switches the setting and the check mark.
    item.qAction()->trigger();
    EXPECT_TRUE(defaults.boolForKey("ShowSizeColumn"));
    EXPECT_EQ(item.state(), MenuItem::OnState);
    item.qAction()->trigger();
    EXPECT_FALSE(defaults.boolForKey("ShowSizeColumn"));
    EXPECT_EQ(item.state(), MenuItem::OffState);
    // Other keys bind too.
    ASSERT_TRUE(bind(&item, "enabled", &controller, UserDefaultsController::keyPathForKey("SizeColumnAvailable")));
    // Nothing has stored this key yet, and the missing value disables the item.
    EXPECT_FALSE(item.isEnabled());
    defaults.setBool(true, "SizeColumnAvailable");
    EXPECT_TRUE(item.isEnabled());
    unbind(&item, "enabled");
    unbind(&item, "value");
    // Unbound, choosing it leaves the state alone.
    item.qAction()->trigger();
    // Still bound, this trigger would have turned Off into On, as the first one did.
    EXPECT_EQ(item.state(), MenuItem::OffState);
}
