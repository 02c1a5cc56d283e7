#pragma once

#include "platform/ui/drawing/Image.h"
#include "platform/ui/view/View.h"

#include <QVariant>

class CVFileIconView;
class CVItem;

// Who answers which item a drag from the icon well carries (none: no drag).
class CVFileIconViewDelegate {
public:
    virtual ~CVFileIconViewDelegate() = default;
    virtual CVItem* fileIconViewItemForDragEvent(CVFileIconView* view, const platform::Event& event) = 0;
};

// The info panel's icon well. It shows its bound "value": an image, the multiple-documents icon for
// several items, or a text (the no-selection placeholder) in grey. Dragging from it drags a link to the
// item its delegate names.
class CVFileIconView : public platform::View {
public:
    explicit CVFileIconView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    bool isFlipped() const override { return true; }
    QVariant value() const { return m_value; }
    void setValue(const QVariant& value);
    platform::Image image() const { return m_image; }
    void setImage(const platform::Image& image);
    CVFileIconViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVFileIconViewDelegate* delegate) { m_delegate = delegate; }

    // The drag image of a link to item: a dark rounded bar with the link icon and "Link to "name"",
    // at most 400 points wide, the title truncated at its end.
    static QImage dragImageForItem(const CVItem* item);

    void drawRect(const QRectF& dirtyRect) override;
    void mouseDown(const platform::Event& event) override;

private:
    QVariant m_value;
    platform::Image m_image;
    platform::Image m_multipleDocumentsIcon;
    CVFileIconViewDelegate* m_delegate = nullptr;
};
