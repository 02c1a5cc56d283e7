#pragma once

#include "items/CVTableView.h"
#include "shelf/CVShelfTableViewDelegate.h"

// The table of the shelf's item lists: Command-Up arrow and Escape go to its delegate (Escape never
// cancels an edit here), drags over it are told to the delegate, rows drag out as copies (or to the
// trash), and the selection is drawn as the shelf's gradient.
class CVShelfTableView : public CVTableView {
    Q_OBJECT

public:
    explicit CVShelfTableView(QWidget* parent = nullptr);

    CVShelfTableViewDelegate* shelfDelegate() const { return m_shelfDelegate; }
    void setDelegate(CVShelfTableViewDelegate* delegate);

    bool keyDown(const platform::Event& event) override;
    Q_INVOKABLE void cancelOperation(QObject* sender);
    unsigned draggingEntered(const platform::DraggingInfo& info) override;
    void draggingExited() override;
    void concludeDragOperation(const platform::DraggingInfo& info) override;
    unsigned draggingSourceOperationMaskForLocal(bool local) const override;
    void highlightSelectionInClipRect(QPainter& painter, const QRectF& clipRect) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CVShelfTableViewDelegate* m_shelfDelegate = nullptr;
};
