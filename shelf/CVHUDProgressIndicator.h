#pragma once

#include "platform/ui/drawing/Image.h"
#include "platform/ui/view/View.h"

#include <QList>

#include <functional>
#include <memory>

namespace platform {
class Timer;
}

// The spinner of the shelf's library search: the frames "HUDProgress01", "HUDProgress02", ... shown in
// turn every 0.15 s while animating, nothing while stopped.
class CVHUDProgressIndicator : public platform::View {
    Q_OBJECT

public:
    static constexpr int frameIntervalMs = 150;
    using ImageLookup = std::function<platform::Image(const QString& name)>;

    explicit CVHUDProgressIndicator(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVHUDProgressIndicator() override;

    // Loads the frames, numbered from 01 up to the first number without an image, through lookup (the
    // program's HUD artwork unless given).
    void awakeFromNib() override;
    void loadImages(const ImageLookup& lookup);

    QList<platform::Image> images() const { return m_images; }
    unsigned imageIndex() const { return m_imageIndex; }
    bool isAnimating() const { return bool(m_animationTimer); }

    Q_INVOKABLE void startAnimation(QObject* sender);
    Q_INVOKABLE void stopAnimation(QObject* sender);
    // One step of the animation: the next frame, back to the first after the last.
    void animationTick();

    bool isOpaque() const override { return false; }
    void drawRect(const QRectF& dirtyRect) override;

private:
    QList<platform::Image> m_images;
    unsigned m_imageIndex = 0;
    std::shared_ptr<platform::Timer> m_animationTimer;
};
