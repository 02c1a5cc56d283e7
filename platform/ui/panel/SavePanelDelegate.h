#pragma once

#include "platform/core/Error.h"

#include <QUrl>

namespace platform {

class SavePanel;

// The delegate of an open or save panel may grey out URLs and veto a choice (the panel stays open and the
// user is told the error; a delegate that tells the user itself leaves the error empty).
class SavePanelDelegate {
public:
    virtual ~SavePanelDelegate() = default;
    virtual bool panelShouldEnableURL(SavePanel* panel, const QUrl& url) { return true; }
    virtual bool panelValidateURL(SavePanel* panel, const QUrl& url, Error* error) { return true; }
};

} // namespace platform
