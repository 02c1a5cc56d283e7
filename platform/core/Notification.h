#pragma once

#include <QString>
#include <QVariantMap>

namespace platform {

class Object;

// A posted notification: its name (equal to the constant's name), the object it is about, and details.
struct Notification {
    QString name;
    Object* object = nullptr;
    QVariantMap userInfo;
};

} // namespace platform
