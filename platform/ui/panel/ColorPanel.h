#pragma once

#include "platform/ui/window/Panel.h"

#include <QColor>

class QColorDialog;

namespace platform {

// The shared colour panel. A colour the user chooses goes to the active colour wells, or else as
// "changeColor:" (sender: the panel) to the first responder.
class ColorPanel : public Panel {
    Q_OBJECT

public:
    static ColorPanel& sharedColorPanel();
    static bool sharedColorPanelExists();

    QColor color() const { return m_color; }
    // Sets the colour shown, telling nobody.
    void setColor(const QColor& color);
    // The user chose a colour: it is shown and sent on.
    void userDidChooseColor(const QColor& color);
    bool showsAlpha() const { return m_showsAlpha; }
    void setShowsAlpha(bool flag);

    // Brings the panel up through the presenter.
    void orderFront(QObject* sender);

private:
    ColorPanel();

    QColor m_color = QColor(Qt::white);
    bool m_showsAlpha = false;
    QColorDialog* m_dialog;
    bool m_updating = false;
};

} // namespace platform
