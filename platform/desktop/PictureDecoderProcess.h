#pragma once

#include "platform/desktop/PictureDecoder.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

// Runs picture decoding (PictureDecoder) in the decoder program "corvale-render", so that a picture, PDF
// or movie that makes a decoder crash, hang or answer with something huge costs only its own picture: the
// caller gets nothing and one log line says why, and the next file is decoded by a fresh process. A movie
// the decoder finds no poster frame in is logged here too, as MoviePosterFrame logs it.
//
// decode() keeps a few decoder processes alive between calls (at the lowest priority, one request at a
// time each), since starting one for every thumbnail would cost more than the decoding; an idle process
// is not used again after IdleReuseLimitMs and ends by itself a little later. decodeOnce() starts a
// process for one request (previews). Every answer is held to the time limit and the answer limit, and
// its picture to the size asked for before it is decoded here. Without the decoder program the pictures
// are decoded in this process, with one log line saying so. Thread-safe; both calls block.
class PictureDecoderProcess {
public:
    static constexpr int DefaultTimeLimitMs = 10000;
    // Bytes of an answer's picture (a PNG).
    static constexpr qint64 DefaultAnswerLimit = 16 * 1024 * 1024;
    static constexpr int IdleReuseLimitMs = 30000;
    static constexpr int MaximumIdleProcesses = 8;

    // What the decoder answered: its picture (decoded here when asked for, else left as its PNG), or
    // why it has none (unreadable, too large).
    struct Answer {
        PictureDecoder::Result result;
        QByteArray png;
    };

    // Whether decode() decodes the answer's PNG into result.image (thumbnails) or leaves it in png
    // after checking its size (previews, whose view decodes it).
    enum class Picture { Decoded, AsPNG };

    PictureDecoderProcess();
    ~PictureDecoderProcess();
    PictureDecoderProcess(const PictureDecoderProcess&) = delete;
    PictureDecoderProcess& operator=(const PictureDecoderProcess&) = delete;

    // The decoder program: the one set, else "corvale-render" beside the program when it is there;
    // empty when there is none.
    static QString decoderPath();
    static void setDecoderPath(const QString& path);

    // The answer to request from one of the kept processes; nothing when the process failed (logged).
    std::optional<Answer> decode(const PictureDecoder::Request& request, int timeLimitMs = DefaultTimeLimitMs,
                                 qint64 answerLimit = DefaultAnswerLimit, Picture picture = Picture::Decoded);
    // The same from a process of its own, at the normal priority.
    static std::optional<Answer> decodeOnce(const PictureDecoder::Request& request, int timeLimitMs,
                                            qint64 answerLimit, Picture picture);

    // Ends the kept processes (they are started again when needed).
    void endIdleProcesses();

    // The process ids of the processes kept now, idle; for tests.
    QList<qint64> idleProcessIds() const;

private:
    struct Worker;
    std::unique_ptr<Worker> takeWorker(const QString& program);
    void keepWorker(std::unique_ptr<Worker> worker);

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Worker>> m_idle;
};

} // namespace platform
