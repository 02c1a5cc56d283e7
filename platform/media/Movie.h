#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QAudioOutput;
class QMediaPlayer;

namespace platform {

// A media file opened for playback: opening returns at once and the media loads in the background;
// loaded() or failed() tells how it went. Playback starts only when asked. Main thread.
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
    void stop();
    bool isPlaying() const;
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

private:
    void fail(const QString& error);

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audioOutput = nullptr;
    QString m_path;
    Status m_status = Status::Failed;
    QString m_errorString;
};

} // namespace platform
