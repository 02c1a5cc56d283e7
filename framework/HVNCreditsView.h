#pragma once

#include "platform/ui/view/View.h"

#include <QPointF>

#include <memory>

class QTextDocument;

namespace platform {
class Timer;
}

// The credits of the about panel, scrolling upwards at 20 points a second (1 point every 0.05 s) under a
// 20-point fade at the top. The text comes from the resource "Credits.rtf" (or "MAS-Credits.rtf") and is
// loaded at the first start. The view is unflipped: textLocation is the bottom-left corner of the text in
// the view's coordinates, y growing upwards.
class HVNCreditsView : public platform::View {
    Q_OBJECT

public:
    static constexpr double TimeInterval = 0.05;
    static constexpr double FadeHeight = 20;

    explicit HVNCreditsView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~HVNCreditsView() override;

    void startAnimation();
    void stopAnimation();
    void incrementTextLocation();
    bool isAnimating() const { return m_textTimer != nullptr; }

    QPointF textLocation() const { return m_textLocation; }
    double textHeight() const;
    QTextDocument* creditsText() const { return m_creditsText.get(); }

    // Where the credits are read from; the first existing one wins.
    static QStringList creditsResourcePaths();

    bool isOpaque() const override { return true; }
    void drawRect(const QRectF& dirtyRect) override;

private:
    void loadCredits();
    void placeBelowView();

    std::unique_ptr<QTextDocument> m_creditsText;
    std::shared_ptr<platform::Timer> m_textTimer;
    QPointF m_textLocation;
};
