#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

#include <functional>

namespace platform {

// The puff shown where an item disappears (rows removed from a list, an item dragged away): a cloud that
// grows and fades out over a point on screen, above everything and transparent to the mouse. When it has
// faded, didEnd runs (once) and the effect deletes itself. An empty size takes the default one.
class DisappearingItemEffect final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress)

public:
    static constexpr int DurationMsecs = 300;
    static constexpr int DefaultSide = 48;

    static DisappearingItemEffect* show(const QPoint& screenCentre, const QSize& size = {},
                                        std::function<void()> didEnd = {});

    double progress() const { return m_progress; }
    void setProgress(double progress);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit DisappearingItemEffect(const QSize& size);

    double m_progress = 0;
};

} // namespace platform
