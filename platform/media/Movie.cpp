#include "platform/media/Movie.h"

#include "platform/core/Clock.h"
#include "platform/core/Timer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QAudioDevice>
#include <QMediaPlayer>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace platform {

// Qt's FFmpeg media back end decodes the common movie and sound files by itself; the default one needs
// a set of separately packaged plug-ins and lists few types. A back end chosen in the environment wins.
void Movie::chooseMediaBackend()
{
    static const bool chosen = [] {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    Q_UNUSED(chosen);
}

Movie::Movie(QObject* parent) : QObject(parent)
{
    chooseMediaBackend();
    m_player = new QMediaPlayer(this);
    m_audioOutput = new QAudioOutput(this);
    m_player->setAudioOutput(m_audioOutput);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (m_status != Status::Loading)
            return;
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            m_status = Status::Loaded;
            Q_EMIT loaded();
            if (std::exchange(m_playWhenLoaded, false))
                play();
        } else if (status == QMediaPlayer::InvalidMedia) {
            fail(m_player->errorString().isEmpty() ? QStringLiteral("The file is not a playable movie or sound.")
                                                   : m_player->errorString());
        }
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (!playsSilently())
            Q_EMIT positionChanged(position);
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (!m_silentPlaying)
            Q_EMIT playingChanged(state == QMediaPlayer::PlayingState);
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        if (error != QMediaPlayer::NoError && m_status == Status::Loading)
            fail(text.isEmpty() ? QStringLiteral("The file is not a playable movie or sound.") : text);
    });
}

Movie::~Movie()
{
    if (m_silentTimer)
        m_silentTimer->invalidate();
    // The media back end renders sound on threads of its own: its media and sound output are let go
    // here, in order, rather than left to the player's destruction, which in Qt 6.4 may still find a
    // renderer writing to the output.
    m_player->stop();
    m_player->setSource(QUrl());
    m_player->setAudioOutput(nullptr);
    m_player->setVideoOutput(nullptr);
}

bool Movie::open(const QString& path)
{
    stop();
    m_path = path;
    m_errorString.clear();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) {
        m_status = Status::Failed;
        m_errorString = QStringLiteral("No readable file at \"%1\".").arg(path);
        m_player->setSource(QUrl());
        return false;
    }
    m_status = Status::Loading;
    m_player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    return true;
}

void Movie::fail(const QString& error)
{
    m_status = Status::Failed;
    m_errorString = error;
    Q_EMIT failed(error);
}

bool Movie::hasVideo() const { return m_player->hasVideo(); }

qint64 Movie::duration() const { return m_status == Status::Loaded ? m_player->duration() : 0; }

bool Movie::hasSoundOutput() { return !QMediaDevices::defaultAudioOutput().isNull(); }

bool Movie::playsSilently() const { return !hasSoundOutput() && !m_player->hasVideo(); }

void Movie::play()
{
    if (m_status == Status::Failed)
        return;
    if (!hasSoundOutput() && m_status == Status::Loading) {
        // Whether it has pictures to run on is known once it has loaded.
        m_playWhenLoaded = true;
        return;
    }
    if (playsSilently()) {
        startSilentPlayback();
        return;
    }
    // Without a sound device the back end's sound renderer writes to nothing and brings the program
    // down (Qt 6.4): the media then plays without its sound.
    if (QMediaDevices::defaultAudioOutput().isNull())
        m_player->setAudioOutput(nullptr);
    else if (!m_player->audioOutput())
        m_player->setAudioOutput(m_audioOutput);
    m_player->play();
}

void Movie::pause()
{
    m_playWhenLoaded = false;
    if (m_silentPlaying)
        stopSilentPlayback(position());
    else
        m_player->pause();
}

void Movie::stop()
{
    m_playWhenLoaded = false;
    if (m_silentPlaying || m_silentPosition != 0)
        stopSilentPlayback(0);
    m_player->stop();
}

bool Movie::isPlaying() const
{
    return m_silentPlaying || m_player->playbackState() == QMediaPlayer::PlayingState;
}

qint64 Movie::position() const
{
    if (!playsSilently())
        return m_player->position();
    if (!m_silentPlaying)
        return m_silentPosition;
    const qint64 elapsed = std::max<qint64>(0, Clock::current().currentMSecsSinceEpoch() - m_silentStartedAt);
    return std::min(m_silentPosition + elapsed, duration());
}

void Movie::setPosition(qint64 milliseconds)
{
    if (!playsSilently()) {
        m_player->setPosition(milliseconds);
        return;
    }
    m_silentPosition = std::clamp<qint64>(milliseconds, 0, duration());
    m_silentStartedAt = Clock::current().currentMSecsSinceEpoch();
    Q_EMIT positionChanged(m_silentPosition);
}

void Movie::startSilentPlayback()
{
    if (m_silentPlaying)
        return;
    // Played to its end, it starts again from the beginning.
    if (m_silentPosition >= duration())
        m_silentPosition = 0;
    m_silentPlaying = true;
    m_silentStartedAt = Clock::current().currentMSecsSinceEpoch();
    // The timer only says when to look again; the position is read from the clock.
    m_silentTimer = Timer::scheduledTimer(0.05, true, [this](Timer&) { silentPlaybackDidAdvance(); });
    Q_EMIT playingChanged(true);
    Q_EMIT positionChanged(position());
}

void Movie::stopSilentPlayback(qint64 position)
{
    const bool wasPlaying = m_silentPlaying;
    m_silentPlaying = false;
    m_silentPosition = position;
    if (m_silentTimer) {
        m_silentTimer->invalidate();
        m_silentTimer.reset();
    }
    if (wasPlaying)
        Q_EMIT playingChanged(false);
    Q_EMIT positionChanged(position);
}

void Movie::silentPlaybackDidAdvance()
{
    const qint64 now = position();
    if (now >= duration()) {
        stopSilentPlayback(duration());
        return;
    }
    Q_EMIT positionChanged(now);
}

namespace {

QStringList decodedExtensions(bool sound)
{
    Movie::chooseMediaBackend();
    QStringList extensions;
    const QMimeDatabase mimes;
    for (const QMediaFormat::FileFormat format : QMediaFormat().supportedFileFormats(QMediaFormat::Decode)) {
        const QMimeType mime = QMediaFormat(format).mimeType();
        if (mime.name().startsWith(QLatin1String("audio/")) != sound)
            continue;
        for (const QString& suffix : mime.suffixes())
            if (!extensions.contains(suffix.toLower()))
                extensions.append(suffix.toLower());
    }
    return extensions;
}

} // namespace

QStringList Movie::soundFileExtensions()
{
    QStringList extensions = decodedExtensions(true);
    // The FFmpeg back end plays MP3 with the decoder its libraries carry, but Qt 6.4 leaves MP3 out of the
    // formats it lists as decodable.
    if (qEnvironmentVariable("QT_MEDIA_BACKEND") == QLatin1String("ffmpeg")) {
        for (const QString& suffix : QMimeDatabase().mimeTypeForName(QStringLiteral("audio/mpeg")).suffixes())
            if (!extensions.contains(suffix))
                extensions.append(suffix);
    }
    return extensions;
}

QStringList Movie::movieFileExtensions() { return decodedExtensions(false); }

} // namespace platform
