#pragma once

#include <QPointF>
#include <QWidget>

#include <memory>

class QTextDocument;
class QTimer;

// The credits of the about panel, scrolling upwards at 20 points a second (1 point every 0.05 s) under a
// 20-point fade at the top. The text comes from the resource "Credits.rtf" (or "MAS-Credits.rtf") and
// is loaded at the first start. Positions follow the drawing convention of the credits: textLocation is
// the bottom-left corner of the text measured from the bottom-left corner of the view, y growing upwards.
class HVNCreditsView : public QWidget {
public:
    static constexpr int IntervalMilliseconds = 50;
    static constexpr qreal FadeHeight = 20;

    explicit HVNCreditsView(QWidget* parent = nullptr);
    ~HVNCreditsView() override;

    void startAnimation();
    void stopAnimation();
    void incrementTextLocation();
    bool isAnimating() const;

    QPointF textLocation() const { return m_textLocation; }
    qreal textHeight() const;
    QTextDocument* creditsText() const { return m_creditsText.get(); }

    // Where the credits are read from, the first existing one wins.
    static QStringList creditsResourcePaths();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadCredits();
    void placeBelowView();

    std::unique_ptr<QTextDocument> m_creditsText;
    std::unique_ptr<QTimer> m_textTimer;
    QPointF m_textLocation;
};
