#pragma once

#include "platform/core/Object.h"
#include "platform/ui/view/View.h"
#include "shelf/CVShelfGeometry.h"

#include <QPointer>

#include <memory>
#include <optional>

class CVShelfResizeView;
class CVShelfTabControl;
class CVShelfView;

// What the shelf view asks its delegate (the shelf controller); nullopt means the delegate does not
// answer: no drag operation, no close when the mouse leaves.
class CVShelfViewDelegate {
public:
    virtual ~CVShelfViewDelegate() = default;
    virtual std::optional<unsigned> shelfViewOperationForDraggingInfo(CVShelfView* view, const platform::DraggingInfo& info)
    {
        return std::nullopt;
    }
    virtual std::optional<bool> shelfViewShouldCloseTabAfterMouseExited(CVShelfView* view) { return std::nullopt; }
};

// The shelf window's content view. It splits the window into a 28-point tab strip on the side away from
// the screen edge and a content area that shows the one content view the shelf controller puts in
// (browse view, drop list or import view; the controllers own them), draws the dark outline around both
// (content corners away from the edge and the tab's outer corners rounded by 6 points, the side along the
// screen edge left open), places the vertical tab at the top, middle or bottom ("ShelfTabPosition") and
// the resize handle in the content area's far corner, and forwards drags that enter it to its delegate.
//
// The tab shows the library's name ("CVShelfShowLibraryName") or the program's; with "CVShelfHideTab" the
// tab goes, the outline covers the content area alone, and a hover area over the content opens the
// closed shelf after the window's delay (unless "CVShelfOnlyShowWhenShortcutKeyPressed") and closes it
// again when the mouse leaves, if the delegate agrees.
class CVShelfView : public platform::View {
    Q_OBJECT

public:
    explicit CVShelfView(const QRectF& frame = QRectF(0, 0, 300, 600), QWidget* parent = nullptr);
    ~CVShelfView() override;

    // The docking edge (CVShelfGeometry::Edge) the view lays itself out for; the window sets it.
    static int screenEdge();

    View* contentView() const { return m_contentView; }
    // The previous content view leaves the view (its owner keeps it); the new one gets the content frame.
    void setContentView(View* view);
    CVShelfTabControl* tabControl() const { return m_tabControl; }
    CVShelfResizeView* resizeView() const { return m_resizeView; }
    QString tabTitle() const;
    void setTabTitle(const QString& title);
    // The title the settings ask for: the library's name or the program's.
    static QString currentTabTitle();
    void updateTabTitle();

    // The layout of the last updateLayout.
    const CVShelfGeometry::ViewLayout& layout() const { return m_layout; }
    void updateLayout();
    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;

    CVShelfViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVShelfViewDelegate* delegate) { m_delegate = delegate; }

    // The outline for bounds of width w and height h.
    static QPainterPath outlinePath(double w, double h, int edge, qint64 tabPosition, double tabLength, bool hideTab);

    unsigned draggingEntered(const platform::DraggingInfo& info) override;
    View* hitTest(const QPointF& pointInSuperview) override;
    void updateTrackingAreas() override;
    void mouseEntered(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;
    void drawRect(const QRectF& dirtyRect) override;
    bool hasHoverArea() const { return m_dragTrackingArea != nullptr; }

private:
    void settingChanged(const QString& key);

    QPointer<View> m_contentView;
    CVShelfTabControl* m_tabControl = nullptr;
    CVShelfResizeView* m_resizeView = nullptr;
    platform::TrackingArea* m_dragTrackingArea = nullptr;
    CVShelfViewDelegate* m_delegate = nullptr;
    CVShelfGeometry::ViewLayout m_layout;
    std::vector<std::unique_ptr<platform::FunctionObserver>> m_observers;
};
