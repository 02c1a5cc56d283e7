/*
 * Plays one movie or sound supplied by the caller and swaps parts of the widget in and out as its
 * state changes. The constructor builds a player and a message label that setMessage() shows one
 * at a time; a player with video also holds a stack with the video widget and the poster.
 * setMovie() ties the view to a movie: signals drive the slider, the button and the poster, while
 * clicks and drags go back to the movie. A sound player leaves the video pointers null, which
 * later methods test. The movie must be detached with setMovie(nullptr) or simply destroyed, since
 * it is held through a QPointer.
 */
#include "platform/media/MoviePlayerView.h"

#include "platform/core/LocalizedString.h"
#include "platform/media/Movie.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QStackedLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace platform {

namespace {

// The poster frame, fitted into the view and centred, never enlarged past twice its size.
class PosterView : public QWidget {
public:
    // Keeps a pointer, not a copy, so a changed poster needs only a repaint; the image must stay
    // at the same address while this widget paints.
    explicit PosterView(const QImage* image, QWidget* parent) : QWidget(parent), m_image(image) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image->isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QSize size = m_image->size();
        // The box is the smaller of the view and twice the image, side by side. A 100x50 image in
        // an 800x600 view gets a 200x100 box and fills it; in a view 150 wide the box is 150x100
        // and the result 150x75.
        size.scale(rect().size().boundedTo(m_image->size() * 2), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(rect().center());
        painter.drawImage(target, *m_image);
    }

private:
    const QImage* m_image;
};

} // namespace

MoviePlayerView::MoviePlayerView(bool showsVideo, QWidget* parent) : QWidget(parent)
{
    // Comes ahead of the QVideoWidget below, so the choice is made before this view creates a
    // multimedia object.
    Movie::chooseMediaBackend();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_player = new QWidget(this);
    auto* playerColumn = new QVBoxLayout(m_player);
    playerColumn->setContentsMargins(8, 8, 8, 8);
    if (showsVideo) {
        auto* picture = new QWidget(m_player);
        m_pictureStack = new QStackedLayout(picture);
        m_pictureStack->setContentsMargins(0, 0, 0, 0);
        m_videoWidget = new QVideoWidget(picture);
        m_posterView = new PosterView(&m_posterImage, picture);
        m_pictureStack->addWidget(m_videoWidget);
        m_pictureStack->addWidget(m_posterView);
        playerColumn->addWidget(picture, 1);
    } else {
        // With no picture to take the space, this stretch and the one after the note centre the
        // controls vertically.
        playerColumn->addStretch(1);
    }
    auto* controls = new QHBoxLayout;
    m_playButton = new QPushButton(localizedString(QStringLiteral("Play")), m_player);
    m_positionSlider = new QSlider(Qt::Horizontal, m_player);
    controls->addWidget(m_playButton);
    controls->addWidget(m_positionSlider, 1);
    playerColumn->addLayout(controls);
    m_soundNote = new QLabel(m_player);
    m_soundNote->setAlignment(Qt::AlignCenter);
    m_soundNote->setWordWrap(true);
    m_soundNote->hide();
    playerColumn->addWidget(m_soundNote);
    if (!showsVideo)
        playerColumn->addStretch(1);
    column->addWidget(m_player, 1);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->hide();
    column->addWidget(m_messageLabel, 1);

    // The click only asks the movie; the button's text changes when playingChanged reaches
    // updateControls().
    connect(m_playButton, &QPushButton::clicked, this, [this] {
        if (!m_movie)
            return;
        if (m_movie->isPlaying())
            m_movie->pause();
        else
            m_movie->play();
    });
    // sliderMoved comes from the user's drag only, so the setValue() calls that follow the playing
    // position do not turn into seeks.
    connect(m_positionSlider, &QSlider::sliderMoved, this, [this](int position) {
        if (m_movie)
            m_movie->setPosition(position);
    });
    updateControls();
}

MoviePlayerView::~MoviePlayerView() = default;

void MoviePlayerView::setMovie(Movie* movie)
{
    // If the former movie was destroyed meanwhile, the QPointer is null and Qt has already dropped
    // its connections. Otherwise both the movie and its player must be disconnected, or the old
    // one would keep moving the slider.
    if (m_movie) {
        m_movie->player()->disconnect(this);
        m_movie->disconnect(this);
        m_movie->player()->setVideoOutput(nullptr);
    }
    m_movie = movie;
    if (m_movie) {
        if (m_videoWidget)
            m_movie->player()->setVideoOutput(m_videoWidget);
        QMediaPlayer* player = m_movie->player();
        // The media framework may have read the length already, while opening.
        m_positionSlider->setRange(0, int(player->duration()));
        connect(player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
            // Lengths are in milliseconds, so the slider's int range reaches a little over 24
            // days.
            m_positionSlider->setRange(0, int(duration));
        });
        // The slider follows the media's own position, never a count of its own.
        connect(m_movie, &Movie::positionChanged, this, [this](qint64 position) {
            // While the user holds the handle, playback must not pull it away from the mouse.
            if (!m_positionSlider->isSliderDown())
                m_positionSlider->setValue(int(position));
        });
        connect(m_movie, &Movie::playingChanged, this, &MoviePlayerView::updateControls);
        // Once the movie plays its own pictures take the poster's place.
        connect(m_movie, &Movie::playingChanged, this, [this](bool playing) {
            if (playing)
                showPoster(false);
        });
    }
    // Also runs for a null movie, so an emptied player goes back to its poster.
    showPoster(!m_posterImage.isNull());
    updateControls();
}

void MoviePlayerView::setPosterImage(const QImage& image)
{
    m_posterImage = image;
    // A poster given while the movie plays is only stored; the next setMovie() brings it up.
    showPoster(!image.isNull() && !(m_movie && m_movie->isPlaying()));
    if (m_posterView)
        m_posterView->update();
}

// Without a poster image the video page is chosen whatever was asked, so callers may pass true
// freely. Does nothing in a sound player, which has no stack.
void MoviePlayerView::showPoster(bool shown)
{
    if (m_pictureStack)
        m_pictureStack->setCurrentWidget(shown && !m_posterImage.isNull() ? m_posterView : static_cast<QWidget*>(m_videoWidget));
}

bool MoviePlayerView::isShowingPoster() const
{
    return m_pictureStack && m_pictureStack->currentWidget() == m_posterView;
}

void MoviePlayerView::updateControls()
{
    const bool playing = m_movie && m_movie->isPlaying();
    m_playButton->setText(playing ? localizedString(QStringLiteral("Pause")) : localizedString(QStringLiteral("Play")));
    m_playButton->setEnabled(m_movie != nullptr);
    m_positionSlider->setEnabled(m_movie != nullptr);
    // A sound is heard only through a sound output: without one the player says so.
    const bool silent = m_movie && !m_videoWidget && !Movie::hasSoundOutput();
    // The text is emptied as well as hidden, because soundNote() reports the text and not the
    // visibility.
    m_soundNote->setText(silent ? localizedString(QStringLiteral("No sound output is available: the sound plays without being heard."))
                                : QString());
    m_soundNote->setVisible(silent);
}

QString MoviePlayerView::soundNote() const { return m_soundNote->text(); }

QString MoviePlayerView::message() const { return m_messageLabel->text(); }

// The text alone decides which half is visible, so the two are never both shown. Playback is not
// touched: a movie that is playing goes on behind the message.
void MoviePlayerView::setMessage(const QString& text)
{
    m_messageLabel->setText(text);
    m_messageLabel->setVisible(!text.isEmpty());
    m_player->setVisible(text.isEmpty());
}

} // namespace platform
