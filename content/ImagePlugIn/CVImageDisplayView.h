#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QMovie;

// The image viewer's picture: the image centred, scaled down to fit and never up, on the viewer's grey;
// an animated image plays its frames while animation is on.
class CVImageDisplayView : public QWidget {
    Q_OBJECT

public:
    explicit CVImageDisplayView(QWidget* parent = nullptr);
    ~CVImageDisplayView() override;

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    // Plays the frames of the animated file at path over the still image; an empty path stops.
    void setAnimationPath(const QString& path);
    bool animates() const { return m_animates; }
    void setAnimates(bool flag);
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QString m_animationPath;
    QMovie* m_movie = nullptr;
    bool m_animates = false;
};
