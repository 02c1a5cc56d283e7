#pragma once

#include "platform/ui/window/Window.h"

// A window without a frame (whatever style is asked for) that can still become the key window.
class CVBorderlessWindow : public platform::Window {
    Q_OBJECT

public:
    explicit CVBorderlessWindow(const QRectF& contentRect = QRectF(0, 0, 480, 360), unsigned styleMask = Borderless);

    bool canBecomeKeyWindow() const override { return true; }
};
