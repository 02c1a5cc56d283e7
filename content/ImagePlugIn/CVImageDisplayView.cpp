/*
 * Paints either the current movie frame or the still image, centred in the widget. The setters
 * store their value and request a repaint, and paintEvent picks its source afresh, so the still
 * image returns once the movie is deleted.
 */
#include "content/ImagePlugIn/CVImageDisplayView.h"

#include <QMovie>
#include <QPainter>

CVImageDisplayView::CVImageDisplayView(QWidget* parent) : QWidget(parent) {}

CVImageDisplayView::~CVImageDisplayView() = default;

void CVImageDisplayView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void CVImageDisplayView::setAnimationPath(const QString& path)
{
    m_animationPath = path;
    setAnimates(m_animates);
}

void CVImageDisplayView::setAnimates(bool flag)
{
    m_animates = flag;
    delete m_movie;
    m_movie = nullptr;
    if (flag && !m_animationPath.isEmpty()) {
        m_movie = new QMovie(m_animationPath, QByteArray(), this);
        // A count of 0 means the format cannot tell its number of frames, so only an exact 1 is
        // turned away and left to m_image.
        if (m_movie->isValid() && m_movie->frameCount() != 1) {
            connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
            m_movie->start();
        } else {
            delete m_movie;
            m_movie = nullptr;
        }
    }
    update();
}

bool CVImageDisplayView::isAnimating() const { return m_movie && m_movie->state() == QMovie::Running; }

void CVImageDisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage frame = m_movie ? m_movie->currentImage() : m_image;
    if (frame.isNull())
        return;
    QSizeF size = frame.size();
    if (size.width() > width() || size.height() > height())
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    // A 400 by 200 image in a 200 by 200 widget is scaled to 200 by 100 and drawn at (0, 50).
    const QRectF target(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}
