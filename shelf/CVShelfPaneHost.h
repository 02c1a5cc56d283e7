#pragma once

#include <QString>

namespace platform {
class Window;
}

// What the shelf's panes ask of the window that shows them: the window itself (for its first responder),
// whether its tab is open, closing the tab, and rebuilding its key-view loop after a pane changed. The
// shelf window answers for itself; a pane shown in any other window runs without one.
//
// The window announces its tab opening and closing with the two notifications below, itself as object.
class CVShelfPaneHost {
public:
    static inline const QString CVShelfWindowDidOpenTabNotification = QStringLiteral("CVShelfWindowDidOpenTabNotification");
    static inline const QString CVShelfWindowDidCloseTabNotification = QStringLiteral("CVShelfWindowDidCloseTabNotification");

    virtual ~CVShelfPaneHost() = default;
    virtual platform::Window* paneWindow() const = 0;
    virtual bool tabOpen() const = 0;
    virtual void closeTab() = 0;
    virtual void recalculateKeyViewLoop() = 0;
};
