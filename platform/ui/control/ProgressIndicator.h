#pragma once

#include "platform/ui/cell/Cell.h"
#include "platform/ui/view/View.h"

class QTimer;

namespace platform {

// A progress bar or spinner, determinate (a value between minimum and maximum) or indeterminate (an
// animation run between startAnimation and stopAnimation). Threaded animation is accepted for the
// platform's sake; the animation always runs on the main thread's timer, at 30 steps a second.
class ProgressIndicator : public View {
    Q_OBJECT

public:
    enum class Style { Bar = 0, Spinning = 1 };

    explicit ProgressIndicator(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~ProgressIndicator() override;

    Style style() const { return m_style; }
    void setStyle(Style style);
    bool isIndeterminate() const { return m_indeterminate; }
    void setIndeterminate(bool flag);
    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);
    void incrementBy(double delta) { setDoubleValue(m_value + delta); }
    bool usesThreadedAnimation() const { return m_threaded; }
    void setUsesThreadedAnimation(bool flag) { m_threaded = flag; }
    bool isDisplayedWhenStopped() const { return m_displayedWhenStopped; }
    void setDisplayedWhenStopped(bool flag);
    Cell::ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(Cell::ControlSize size) { m_controlSize = size; }
    bool isAnimating() const { return m_animating; }
    int animationStep() const { return m_step; }

    Q_INVOKABLE void startAnimation(QObject* sender);
    Q_INVOKABLE void stopAnimation(QObject* sender);

    bool isFlipped() const override { return true; }
    void drawRect(const QRectF& dirtyRect) override;

protected:
    const KeyValueAccessors* accessors() const override;

private:
    Style m_style = Style::Bar;
    bool m_indeterminate = true;
    double m_minValue = 0.0;
    double m_maxValue = 100.0;
    double m_value = 0.0;
    bool m_threaded = true;
    bool m_displayedWhenStopped = true;
    Cell::ControlSize m_controlSize = Cell::ControlSize::Regular;
    bool m_animating = false;
    int m_step = 0;
    QTimer* m_timer;
};

} // namespace platform
