#pragma once

#include "platform/media/Movie.h"
#include "platform/media/MoviePlayerView.h"
#include "platform/media/Slideshow.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace platform {

class PDFDocument;

// The slideshow's window: black, covering the screen, the slide centred and scaled to fit (never
// enlarged past twice its size), with a bar of controls along the bottom (previous, pause or play,
// next, the slide's place, exit) that hides while the mouse rests. Pictures decode on a worker at the
// size shown, PDFs load on a worker; a result is used only for the slide still shown.
class SlideshowView : public QWidget {
    Q_OBJECT

public:
    explicit SlideshowView(Slideshow& slideshow);
    ~SlideshowView() override;

    // Shows the slideshow's current slide (its kind, path or image, and page).
    void showCurrentSlide();
    // The picture drawn for the current slide: the decoded image or the rendered page; null while it is
    // loading and for movies and other files.
    QImage slideImage() const { return m_slideImage; }
    // Whether the current slide has finished loading (a picture decoded, a PDF opened, a file's icon).
    bool isSlideReady() const { return m_ready; }
    // The text drawn under a file's icon, or the message of a slide that cannot be shown.
    QString caption() const { return m_caption; }
    QWidget* controlsBar() const { return m_controls; }
    MoviePlayerView* moviePlayerView() const { return m_moviePlayer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void clearSlide();
    void loadImage(const QString& path);
    void loadPDF(const QString& path);
    void renderPage();
    void showMovie(const QString& path);
    void showFile(const QString& path);
    void updateControls();
    void layoutChildren();
    QSize slideArea() const;

    Slideshow& m_slideshow;
    quint64 m_generation = 0;
    QString m_shownPath;
    QImage m_slideImage;
    QImage m_icon;
    QString m_caption;
    bool m_ready = false;
    std::unique_ptr<PDFDocument> m_document;
    std::unique_ptr<Movie> m_movie;
    QPointer<MoviePlayerView> m_moviePlayer;
    QWidget* m_controls = nullptr;
    QPushButton* m_previousButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QLabel* m_placeLabel = nullptr;
    QTimer m_hideControlsTimer;
};

} // namespace platform
