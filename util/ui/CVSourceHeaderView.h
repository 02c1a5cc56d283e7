#pragma once

#include "platform/ui/cell/TextFieldCell.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/view/View.h"

#include <memory>

namespace platform {
class ImageView;
}

// The thin bar above a source list or an info section: a centred title on a grey gradient with a one-point
// line at the bottom (and optionally at the top), and a grabber at its left or right end that the window's
// split view treats as a divider. The gradient is darker while the application is active and the header's
// window is frontmost, lighter otherwise.
//
// The grabber image view is bound to "dragViewImage" and, negated, "isDraggable". The header redraws on its
// window's key changes and, once made by a layout (awakeFromNib), on activation changes. The artwork of
// grabbers, warnings and sync frames is drawn in code and registered as named images unless an image folder
// provides them (SourceListArtwork); CVInfoHeaderView is the same bar above an info section.
class CVSourceHeaderView : public platform::View {
    Q_OBJECT

public:
    enum DragViewAlignment : unsigned { AlignLeft = 0, AlignRight = 1 };

    explicit CVSourceHeaderView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVSourceHeaderView() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    bool drawTopBorder() const { return m_drawTopBorder; }
    void setDrawTopBorder(bool flag);
    bool isDraggable() const { return m_isDraggable; }
    void setIsDraggable(bool flag);
    bool dragVertically() const { return m_dragVertically; }
    void setDragVertically(bool flag);
    unsigned dragViewAlignment() const { return m_dragViewAlignment; }
    // 0 (left) or 1 (right); any other value is refused with a message and changes nothing.
    void setDragViewAlignment(unsigned alignment);
    platform::ImageView* dragView() const { return m_dragView; }
    platform::TextFieldCell& titleCell() { return m_titleCell; }

    // "VerticalGrabber" when dragging vertically, else "HorizontalGrabber".
    platform::Image dragViewImage() const;
    // Whether the bar draws in its active (darker) look now.
    bool drawsActive() const;

    void drawRect(const QRectF& dirtyRect) override;
    void awakeFromNib() override;
    void viewWillMoveToWindow(platform::Window* newWindow) override;
    void viewDidMoveToWindow() override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    QRectF dragViewFrame() const;
    unsigned dragViewAutoresizingMask() const;
    void observeWindow(platform::Window* window, bool observe);

    QString m_title;
    platform::ImageView* m_dragView = nullptr;
    platform::TextFieldCell m_titleCell;
    bool m_drawTopBorder = false;
    bool m_isDraggable = false;
    bool m_dragVertically = false;
    unsigned m_dragViewAlignment = AlignLeft;
    bool m_observesApplication = false;
};
