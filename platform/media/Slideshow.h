#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace platform {

class SlideshowDataSource;
class Timer;
class SlideshowView;

// The full-screen slideshow: one shared runner that shows the items of a data source one after the
// other in a window covering the screen, each by what it is: pictures scaled to fit, PDF pages one at a
// time, movies and sounds in a player, anything else as its file icon and name. It moves on by itself
// every AdvanceInterval (a movie at its end) until paused; the arrow and page keys step back and forth
// (through a PDF's pages first), Space pauses and resumes, Home and End go to the ends, and Escape
// leaves. Main thread only.
//
// Pictures are decoded on a worker at the size shown; PDF pages load on a worker ("as book" pages through
// them, otherwise the first page only); a PDF is entered backwards at its last page and the keys wrap at the
// ends; the bar of controls hides while the mouse rests. The data source (SlideshowDataSource) gives file
// URLs, paths or images.
class Slideshow : public QObject {
    Q_OBJECT

public:
    // Modes: what the items are taken for. Other means each item is shown by its own type.
    static inline const QString ModeImages = QStringLiteral("SlideshowModeImages");
    static inline const QString ModePDF = QStringLiteral("SlideshowModePDF");
    static inline const QString ModeOther = QStringLiteral("SlideshowModeOther");
    // Options: whether a PDF is paged through like a book (otherwise only its first page is shown),
    // and its display mode (0, one page at a time, is the one offered).
    static inline const QString PDFDisplaysAsBookOption = QStringLiteral("SlideshowPDFDisplaysAsBook");
    static inline const QString PDFDisplayModeOption = QStringLiteral("SlideshowPDFDisplayMode");
    // How long a slide stays before the next one comes, in milliseconds.
    static constexpr int AdvanceInterval = 5000;

    // What a slide is, decided from its file.
    enum class SlideKind { None, Image, PDF, Movie, File };

    static Slideshow& sharedSlideshow();
    ~Slideshow() override;

    // Shows the data source's items from the first, full screen; a slideshow already running starts
    // over with the new source. The source is not owned and must outlive the run.
    void runSlideshowWithDataSource(SlideshowDataSource* dataSource, const QString& mode, const QVariantMap& options = {});
    Q_INVOKABLE void stopSlideshow(QObject* sender);
    // Asks the data source again for the count and the current item.
    void reloadData();

    bool isRunning() const { return m_dataSource != nullptr; }
    qsizetype itemCount() const { return m_count; }
    qsizetype indexOfCurrentSlideshowItem() const { return m_index; }
    // The page of a PDF slide shown (from 0), and its page count once loaded (0 before and for others).
    int currentPage() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    SlideKind currentSlideKind() const { return m_kind; }
    // The current item's path; empty for an image given as such or an item without a file.
    QString currentPath() const { return m_path; }
    // The current item when the data source gave an image rather than a file.
    QImage currentImage() const { return m_image; }
    QString mode() const { return m_mode; }
    QVariantMap options() const { return m_options; }
    bool isPaused() const { return m_paused; }
    // Whether the slide will move on by itself (running, not paused, no movie playing to its end).
    bool isAdvancing() const { return m_advanceTimer != nullptr; }
    void setPaused(bool paused);
    // The window while the slideshow runs; null otherwise.
    SlideshowView* view() const;

    Q_INVOKABLE void goToNextSlide(QObject* sender);
    Q_INVOKABLE void goToPreviousSlide(QObject* sender);
    Q_INVOKABLE void goToFirstSlide(QObject* sender);
    Q_INVOKABLE void goToLastSlide(QObject* sender);
    Q_INVOKABLE void togglePause(QObject* sender);

    // The kind a file is shown as in mode.
    static SlideKind slideKindForPath(const QString& path, const QString& mode);

    // Called by the view once a PDF slide's document has loaded (its pages) or a movie has ended.
    void pdfDidLoadWithPageCount(int pageCount);
    void movieDidEnd();

Q_SIGNALS:
    void slideDidChange();
    void didStop();

private:
    Slideshow();
    void showSlideAt(qsizetype index, bool lastPage);
    void restartTimer();
    void stopTimer();
    bool pagesThroughPDF() const;

    SlideshowDataSource* m_dataSource = nullptr;
    QString m_mode;
    QVariantMap m_options;
    qsizetype m_count = 0;
    qsizetype m_index = -1;
    int m_page = 0;
    int m_pageCount = 0;
    bool m_openOnLastPage = false;
    SlideKind m_kind = SlideKind::None;
    QString m_path;
    QImage m_image;
    bool m_paused = false;
    // Moves to the next slide; read from the program's clock.
    std::shared_ptr<Timer> m_advanceTimer;
    QPointer<SlideshowView> m_view;
};

} // namespace platform
