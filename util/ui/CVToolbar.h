#pragma once

#include "platform/ui/toolbar/Toolbar.h"

inline const QString CVToolbarSizeWillChangeNotification = QStringLiteral("CVToolbarSizeWillChangeNotification");
inline const QString CVToolbarSizeDidChangeNotification = QStringLiteral("CVToolbarSizeDidChangeNotification");
// User-info key of both notifications: the new size mode as a number.
inline const QString CVToolbarNewSizeKey = QStringLiteral("CVToolbarNewSizeKey");

// A toolbar that announces size-mode changes before and after they happen (also when the mode stays), so
// custom items can follow the size.
//
// The notices are CVToolbarSizeWillChangeNotification and CVToolbarSizeDidChangeNotification.
class CVToolbar : public platform::Toolbar {
    Q_OBJECT

public:
    explicit CVToolbar(const QString& identifier, QObject* parent = nullptr);

    void setSizeMode(SizeMode mode) override;
};
