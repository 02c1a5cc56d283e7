#pragma once

#include "platform/ui/window/Panel.h"

#include <QFont>

class QFontDialog;

namespace platform {

// The shared font panel; a font the user picks goes to the font manager, which sends it on.
class FontPanel : public Panel {
    Q_OBJECT

public:
    static FontPanel& sharedFontPanel();
    static bool sharedFontPanelExists();

    QFont panelFont() const { return m_font; }
    void setPanelFont(const QFont& font, bool isMultiple);
    void orderFront(QObject* sender);

private:
    FontPanel();

    QFont m_font;
    QFontDialog* m_dialog;
    bool m_updating = false;
};

} // namespace platform
