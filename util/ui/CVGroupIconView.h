#pragma once

#include "platform/ui/app/MenuItemValidation.h"
#include "platform/ui/control/ImageView.h"
#include "util/ui/CVGroupIconCell.h"

#include <QImage>

class CVGroupIconViewDelegate;

// The group inspector's icon: an editable image view on a CVGroupIconCell. Pasting icon data (an icon
// family) hands it to the delegate; other images paste, and image files and image data drop, as into any
// editable image view, followed by the view's action. Cut, Delete and the Delete keys clear the icon when
// the delegate allows it (a puff of smoke shows where the image was) and tell the delegate; otherwise the
// keys beep.
class CVGroupIconView : public platform::ImageView, public platform::MenuItemValidation {
    Q_OBJECT

public:
    // Icon data on the pasteboard.
    static inline const QString CVIconFamilyPboardType = QStringLiteral("com.apple.icns");

    explicit CVGroupIconView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVGroupIconView() override;

    CVGroupIconViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVGroupIconViewDelegate* delegate) { m_delegate = delegate; }

    // The image of the largest representation in icon data; null when the data holds none.
    static QImage imageFromIconFamilyData(const QByteArray& data);

    Q_INVOKABLE void cut(QObject* sender);
    Q_INVOKABLE void delete_(QObject* sender);
    Q_INVOKABLE void paste(QObject* sender);
    bool validateMenuItem(platform::MenuItem* item) override;
    void keyDown(const platform::Event& event) override;

    unsigned draggingEntered(const platform::DraggingInfo& info) override;
    unsigned draggingUpdated(const platform::DraggingInfo& info) override;
    bool performDragOperation(const platform::DraggingInfo& info) override;

private:
    bool canClear();
    // Cut or delete through the image view, then the delegate and the puff.
    void clear(bool cut, QObject* sender);
    void showDisappearingAnimation();
    // The image a drag or the pasteboard would bring: image data or the first image file named.
    static platform::Image droppedImage(platform::Pasteboard& pasteboard);

    CVGroupIconViewDelegate* m_delegate = nullptr;
};
