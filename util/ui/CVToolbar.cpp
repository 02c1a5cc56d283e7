/*
 * Wraps the base class's size change in two notifications with the same user info. An observer of
 * the first must read the new mode from there, since the base call that applies it has not run
 * yet.
 */
#include "util/ui/CVToolbar.h"

#include "platform/core/NotificationCenter.h"

using namespace platform;

CVToolbar::CVToolbar(const QString& identifier, QObject* parent) : Toolbar(identifier, parent) {}

void CVToolbar::setSizeMode(SizeMode mode)
{
    const QVariantMap userInfo{{CVToolbarNewSizeKey, int(mode)}};
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.postNotificationName(CVToolbarSizeWillChangeNotification, this, userInfo);
    Toolbar::setSizeMode(mode);
    center.postNotificationName(CVToolbarSizeDidChangeNotification, this, userInfo);
}
