#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QStackedLayout;
class QVideoWidget;

namespace platform {

class Movie;

// The player of a movie or sound: the picture (for movies), a play/pause button and a position slider,
// and in place of them a message when the file cannot be played. A movie player given a poster frame
// shows it, fitted in, until the movie first plays.
class MoviePlayerView : public QWidget {
    Q_OBJECT

public:
    explicit MoviePlayerView(bool showsVideo, QWidget* parent = nullptr);
    ~MoviePlayerView() override;

    Movie* movie() const { return m_movie; }
    // Shows movie (not owned; null empties the player).
    void setMovie(Movie* movie);
    // The picture of a movie player (null for a sound player); its sink holds the frame shown last.
    QVideoWidget* videoWidget() const { return m_videoWidget; }
    QString message() const;
    // The picture shown in place of the movie until it plays (null: none); a new movie shows it again.
    void setPosterImage(const QImage& image);
    QImage posterImage() const { return m_posterImage; }
    bool isShowingPoster() const;
    // The line under the controls saying that nothing is heard (no sound output); empty otherwise.
    QString soundNote() const;
    QSlider* positionSlider() const { return m_positionSlider; }
    // Shows text in place of the player; empty shows the player again.
    void setMessage(const QString& text);

private:
    void updateControls();
    void showPoster(bool shown);

    QPointer<Movie> m_movie;
    QVideoWidget* m_videoWidget = nullptr;
    QStackedLayout* m_pictureStack = nullptr;
    QWidget* m_posterView = nullptr;
    QImage m_posterImage;
    QPushButton* m_playButton = nullptr;
    QSlider* m_positionSlider = nullptr;
    QLabel* m_messageLabel = nullptr;
    QLabel* m_soundNote = nullptr;
    QWidget* m_player = nullptr;
};

} // namespace platform
