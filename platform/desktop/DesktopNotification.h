#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace platform {

// One notice for the desktop's notification service.
struct DesktopNotification {
    QString title;
    QString description;
    // The registered name it is posted under ("Import Items"); the service shows it as the category.
    QString name;
    // Icon name from the icon theme, or empty for none.
    QString iconName;
    // -2 very low to 2 emergency; 0 is normal.
    int priority = 0;
    // Stays until the user closes it.
    bool sticky = false;
    // Buttons as (key, label), sent only when the service offers actions; "default" is a click on the
    // notice itself.
    QList<QPair<QString, QString>> actions;
};

} // namespace platform
