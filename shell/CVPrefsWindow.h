#pragma once

#include "platform/ui/app/MenuItemValidation.h"
#include "platform/ui/window/Window.h"

// The preferences window: its toolbar is how panes are chosen, so the command that hides a toolbar is
// never enabled here.
class CVPrefsWindow : public platform::Window, public platform::MenuItemValidation {
    Q_OBJECT

public:
    explicit CVPrefsWindow(const QRectF& contentRect);

    bool validateMenuItem(platform::MenuItem* item) override;
};
