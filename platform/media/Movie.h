#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace platform {

class Timer;

// A media file opened for playback: opening returns at once and the media loads in the background;
// loaded() or failed() tells how it went. Playback starts only when asked. Main thread.
//
// The position is the media's own: the player's, which its sound output's clock (or the pictures of a
// movie) drives. Without a sound output (no sound server) Qt 6.4's player gives a sound no clock: it
// counts whole seconds as milliseconds and never reaches the end. A sound then plays silently: its
// position runs on the program's clock (platform::Clock) from where it was started, within the length
// the decoder found, and it stops at the end; hasSoundOutput() says that nothing is heard.
//
// The media library chooses Qt Multimedia's FFmpeg back end before anything of the framework is made, unless
// QT_MEDIA_BACKEND says otherwise. With no sound device a movie plays without sound (Qt 6.4's FFmpeg sound
// renderer crashes writing to no device); the sound types add MP3, which the FFmpeg back end plays though Qt
// 6.4 does not list it.
class Movie : public QObject {
    Q_OBJECT

public:
    enum class Status { Loading, Loaded, Failed };

    explicit Movie(QObject* parent = nullptr);
    ~Movie() override;

    // Starts opening the file at path; false (with errorString()) when there is no readable file there.
    bool open(const QString& path);
    QString path() const { return m_path; }
    Status status() const { return m_status; }
    QString errorString() const { return m_errorString; }
    bool hasVideo() const;
    // The length in milliseconds once loaded, else 0.
    qint64 duration() const;

    void play();
    void pause();
    void stop();
    bool isPlaying() const;
    // Where playback is, in milliseconds from the start.
    qint64 position() const;
    void setPosition(qint64 milliseconds);
    // Whether what plays is heard: false when there is no sound device, and the media plays silently.
    static bool hasSoundOutput();
    QMediaPlayer* player() const { return m_player; }

    // The extensions of the files the media framework decodes: sound files and movie files.
    static QStringList soundFileExtensions();
    static QStringList movieFileExtensions();
    // Chooses the media back end before anything of the media framework is made (a player, a video
    // widget, the format lists): the framework settles on one at its first use.
    static void chooseMediaBackend();

Q_SIGNALS:
    void loaded();
    void failed(const QString& error);
    void positionChanged(qint64 milliseconds);
    void playingChanged(bool playing);

private:
    void fail(const QString& error);
    // A sound without a sound output plays on the program's clock.
    bool playsSilently() const;
    void startSilentPlayback();
    void stopSilentPlayback(qint64 position);
    void silentPlaybackDidAdvance();

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audioOutput = nullptr;
    QString m_path;
    // Silent playback: whether it runs, where it started (media time) and when (the clock's time).
    bool m_silentPlaying = false;
    bool m_playWhenLoaded = false;
    qint64 m_silentPosition = 0;
    qint64 m_silentStartedAt = 0;
    std::shared_ptr<Timer> m_silentTimer;
    Status m_status = Status::Failed;
    QString m_errorString;
};

} // namespace platform
