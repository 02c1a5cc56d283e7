#pragma once

#include "platform/ui/control/Button.h"
#include "util/ui/CVRolloverButtonCell.h"

#include <QTimer>

// A borderless button that shows its band while the mouse is over it and, clicked, flashes the band
// (on, off, on over 0.15 seconds), then sends its action and closes its window, as a menu item does.
class CVRolloverButton : public platform::Button {
    Q_OBJECT

public:
    explicit CVRolloverButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    CVRolloverButtonCell* rolloverCell() const { return static_cast<CVRolloverButtonCell*>(cell()); }
    int flashCount() const { return m_flashCount; }
    bool isFlashing() const { return m_flashTimer.isActive(); }

    // Starts the flash; the action goes out when it ends. A click during a flash starts it again, and the
    // action goes out once.
    bool sendAction(const QString& action, QObject* target) override;
    void flashButton();

private:
    int m_flashCount = 0;
    QTimer m_flashTimer;
    QString m_pendingAction;
    QPointer<QObject> m_pendingTarget;
};
