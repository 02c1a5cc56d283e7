#include "framework/HVNCreditsView.h"

#include "platform/text/AttributedString.h"
#include "platform/text/RtfReader.h"
#include "platform/text/TextDocumentBridge.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>

HVNCreditsView::HVNCreditsView(QWidget* parent)
    : QWidget(parent)
{
}

HVNCreditsView::~HVNCreditsView() = default;

QStringList HVNCreditsView::creditsResourcePaths()
{
    return {QStringLiteral(":/Credits.rtf"), QStringLiteral(":/MAS-Credits.rtf")};
}

bool HVNCreditsView::isAnimating() const
{
    return m_textTimer != nullptr;
}

qreal HVNCreditsView::textHeight() const
{
    return m_creditsText ? m_creditsText->size().height() : 0;
}

void HVNCreditsView::loadCredits()
{
    m_creditsText = std::make_unique<QTextDocument>();
    m_creditsText->setDocumentMargin(0);
    for (const QString& path : creditsResourcePaths()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        platform::AttributedString text;
        if (platform::RtfReader::read(file.readAll(), &text)) {
            platform::TextDocumentBridge::toTextDocument(text, m_creditsText.get());
            break;
        }
    }
    // The paragraphs run the view's width.
    m_creditsText->setTextWidth(width());
}

void HVNCreditsView::placeBelowView()
{
    m_textLocation = QPointF(0, -textHeight());
}

void HVNCreditsView::startAnimation()
{
    if (m_textTimer)
        return;
    if (!m_creditsText)
        loadCredits();
    else
        m_creditsText->setTextWidth(width());
    placeBelowView();
    m_textTimer = std::make_unique<QTimer>();
    m_textTimer->setInterval(IntervalMilliseconds);
    QObject::connect(m_textTimer.get(), &QTimer::timeout, this, [this] { incrementTextLocation(); });
    m_textTimer->start();
}

void HVNCreditsView::incrementTextLocation()
{
    m_textLocation.ry() += 1;
    if (m_textLocation.y() >= height())
        placeBelowView();
    update();
}

void HVNCreditsView::stopAnimation()
{
    m_textTimer.reset();
    update();
}

void HVNCreditsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_textTimer || !m_creditsText)
        return;

    // From the credits' upward coordinates to the view's downward ones.
    const qreal top = height() - (m_textLocation.y() + textHeight());
    painter.save();
    painter.translate(m_textLocation.x(), top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, -top, width(), height());
    m_creditsText->documentLayout()->draw(&painter, context);
    painter.restore();

    QLinearGradient fade(0, 0, 0, FadeHeight);
    fade.setColorAt(0, QColor(255, 255, 255, 255));
    fade.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(QRectF(0, 0, width(), FadeHeight), fade);
}
