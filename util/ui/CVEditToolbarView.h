#pragma once

#include "platform/ui/view/View.h"

class CVEditToolbarViewDelegate;

// The strip above a content editor. Its controls (direct subviews) are enabled by asking the delegate:
// once when the strip moves into a window, then again after every input event while the user presses
// something (a control, a menu), for as long as the strip is in a window and has a delegate.
//
// The delegate (CVEditToolbarViewDelegate) gives an optional answer. An application event filter stands in
// for the event-tracking run-loop mode; leaving the window or losing the delegate cancels it.
class CVEditToolbarView : public platform::View {
    Q_OBJECT

public:
    explicit CVEditToolbarView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVEditToolbarView() override;

    CVEditToolbarViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVEditToolbarViewDelegate* delegate);

    Q_INVOKABLE void validateControls(QObject* sender);
    // Whether a further validation is waiting for the user to press something.
    bool hasPendingValidation() const { return m_pending; }

    void viewWillMoveToWindow(platform::Window* newWindow) override;
    void viewDidMoveToWindow() override;
    void drawRect(const QRectF& dirtyRect) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void requestValidation();
    void cancelValidation();

    CVEditToolbarViewDelegate* m_delegate = nullptr;
    bool m_pending = false;
    bool m_queued = false;
    quint64 m_generation = 0;
};
