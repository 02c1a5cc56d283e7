#pragma once

#include "platform/ui/view/View.h"

#include <functional>

// The shelf's resize handle: an image in the content area's corner away from the screen edge. A drag on
// it resizes the docked window, its width kept between 220 and 450 points and its height between 300
// and the screen's visible height (CVShelfGeometry::resizeStep); the window stays docked throughout.
class CVShelfResizeView : public platform::View {
    Q_OBJECT

public:
    explicit CVShelfResizeView(const QRectF& frame = QRectF(0, 0, 12, 12), QWidget* parent = nullptr);

    QString imageName() const { return m_imageName; }
    void setImageName(const QString& name);

    // Asked at each event of a drag: the edge, tab position and visible screen height, and where to put
    // the window for a wanted frame (the window's docked frame).
    struct Context {
        int edge = 2;
        qint64 tabPosition = 1;
        double visibleHeight = 0;
        std::function<void(const QRectF& wanted)> setWindowFrame;
    };
    void setContextProvider(std::function<Context()> provider) { m_provider = std::move(provider); }

    void mouseDown(const platform::Event& event) override;
    void mouseDragged(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void drawRect(const QRectF& dirtyRect) override;

private:
    QString m_imageName;
    std::function<Context()> m_provider;
    bool m_tracking = false;
    QRectF m_startFrame;
    QPointF m_start;
    double m_width = 0;
    double m_height = 0;
};
