#pragma once

#include "platform/ui/window/Window.h"

namespace platform {

// A utility window: floating when asked, passed over by the frontmost-document tests, and optionally
// becoming key only when a control in it needs the keyboard.
class Panel : public Window {
    Q_OBJECT

public:
    explicit Panel(const QRectF& contentRect = QRectF(0, 0, 300, 200), unsigned styleMask = Titled | Closable | UtilityWindow);

    bool isPanel() const override { return true; }
    bool becomesKeyOnlyIfNeeded() const { return m_becomesKeyOnlyIfNeeded; }
    void setBecomesKeyOnlyIfNeeded(bool flag) { m_becomesKeyOnlyIfNeeded = flag; }
    void setFloatingPanel(bool flag) { setLevel(flag ? FloatingLevel : NormalLevel); }
    bool worksWhenModal() const { return m_worksWhenModal; }
    void setWorksWhenModal(bool flag) { m_worksWhenModal = flag; }

private:
    bool m_becomesKeyOnlyIfNeeded = false;
    bool m_worksWhenModal = false;
};

} // namespace platform
