#pragma once

#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QRect>
#include <QString>

// The address bar of the web editors: the URL after a 16 × 16 page icon (the page's, or a default one),
// the load progress as a blue bar behind the text, and the URL dragged away by its icon as a web link
// with the page title.
class CVURLTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit CVURLTextField(QWidget* parent = nullptr);
    ~CVURLTextField() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QIcon iconImage() const { return m_iconImage; }
    void setIconImage(const QIcon& icon);
    double estimatedProgress() const { return m_estimatedProgress; }
    void setEstimatedProgress(double progress);

    // Geometry in a frame: the icon 3 points in, centred; the text after it; the progress bar one point
    // inside the frame, as wide as the progress share of the whole frame.
    static QRect iconFrameForRect(const QRect& rect);
    static QRect textFrameForRect(const QRect& rect);
    static QRectF progressFrameForRect(const QRect& rect, double progress);
    // The icon shown when the page has none.
    static QIcon defaultFavicon();

    // The drag's pasteboard content: URLs with titles, the URL and the string.
    QMimeData* mimeDataForDrag() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_title;
    QIcon m_iconImage;
    double m_estimatedProgress = 0;
    bool m_pressedOnIcon = false;
    QPoint m_pressPoint;
};
