#pragma once

#include "platform/ui/window/Panel.h"

namespace platform {

class Alert;
class Button;
class ImageView;
class TextField;

// The window of an alert: icon at the left; message, informative text, accessory view and suppression
// checkbox to its right; the buttons along the bottom, the first at the right end.
class AlertPanel : public Panel {
    Q_OBJECT

public:
    explicit AlertPanel(Alert* alert);

    Button* makeButton(const QString& title);
    Button* suppressionButton();
    // Lays the panel out for the alert's texts, icon, accessory and buttons.
    void layOut();

private:
    Alert* m_alert;
    ImageView* m_icon;
    TextField* m_message;
    TextField* m_informative;
    Button* m_suppression = nullptr;
};

} // namespace platform
