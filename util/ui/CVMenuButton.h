#pragma once

#include "platform/ui/control/Button.h"

// A button that pops its menu up just below itself on mouse down and on a keyboard click; without a menu
// it is a plain button. It stays highlighted while the menu is open.
class CVMenuButton : public platform::Button {
    Q_OBJECT

public:
    explicit CVMenuButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVMenuButton() override;

    void awakeFromNib() override;
    void mouseDown(const platform::Event& event) override;
    Q_INVOKABLE void performClick(QObject* sender) override;
    void setMenu(platform::Menu* menu) override;
    void menuDidEnd();

    // Where the menu opens, in window coordinates: the button's lower-left corner, 3 points lower on
    // screen, whether or not the button's parent is a view.
    QPointF menuLocationInWindow() const;

private:
    void observeMenu();
    void popUpMenu(const platform::Event& event);
};
