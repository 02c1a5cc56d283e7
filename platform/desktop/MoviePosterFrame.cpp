/*
 * Opens a movie with FFmpeg, seeks a tenth of the way in, decodes up to that point and returns the
 * frame scaled and upright as an RGB32 image. imageForFile runs the steps in order: open, choose a
 * stream, check the sizes, seek, decode, convert. Decoder owns the library objects, so an early
 * return releases whatever exists by then. One Deadline covers reading and decoding: the library
 * polls it while it reads, and the packet loop tests it between packets. Failures go through fail,
 * which logs the reason and gives a null image.
 */
#include "platform/desktop/MoviePosterFrame.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSizeF>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform::MoviePosterFrame {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Decoded frames with more pixels than this are refused by the decoder itself (8K video has 33 million).
constexpr int64_t FramePixelLimit = 40 * 1000 * 1000;

// On the steady clock, so setting the system time neither shortens nor extends the limit.
struct Deadline {
    SteadyClock::time_point end;
    bool passed() const { return SteadyClock::now() >= end; }
};

// Asked by the media libraries while they wait for the file: a non-zero answer ends the read.
int hasPassed(void* deadline)
{
    return static_cast<const Deadline*>(deadline)->passed() ? 1 : 0;
}

struct Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* kept = nullptr;
    SwsContext* scaler = nullptr;

    // The free functions accept null, so this works at whatever step imageForFile stops.
    ~Decoder()
    {
        sws_freeContext(scaler);
        av_frame_free(&kept);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

QImage fail(const QString& path, const QString& reason, QString* failure)
{
    qWarning().noquote() << QStringLiteral("Movie %1 gave no poster frame: %2").arg(path, reason);
    if (failure)
        *failure = reason;
    return {};
}

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Degrees clockwise, a multiple of 90, the stored picture is turned by to be shown (movies filmed with a
// phone held upright are stored lying on their side).
int rotationOf(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The display matrix is nine 32-bit numbers, 36 bytes; without a whole one the picture counts
    // as upright.
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    // The library's angle is counter-clockwise, so it is negated, brought into 0 to 359 and
    // rounded to the nearest quarter turn. An angle of 90 becomes -90, then 270, and (270 + 45) /
    // 90 is 3, giving 270. The % 4 brings 359 to 0, not 360.
    long degrees = std::lround(-counterClockwise) % 360;
    if (degrees < 0)
        degrees += 360;
    return int((degrees + 45) / 90 % 4 * 90);
}

// The deprecated full-range formats as their plain forms, which the scaler takes without a warning.
AVPixelFormat plainFormat(AVPixelFormat format, bool* fullRange)
{
    // fullRange is only ever set, so for other formats the caller's value stands.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

int coefficientsFor(AVColorSpace space)
{
    switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    default: return SWS_CS_DEFAULT;
    }
}

} // namespace

QImage imageForFile(const QString& path, int maxSize, int timeLimitMs, QString* failure)
{
    // A size of zero or less gives a null image without a log line and leaves failure untouched.
    if (maxSize <= 0)
        return {};
    maxSize = std::min(maxSize, MaximumSize);
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(path, QStringLiteral("it is no file"), failure);
    // Declared before the Decoder so that it is destroyed after it: the format context keeps a
    // pointer to it and may still ask while it is closed.
    Deadline deadline {SteadyClock::now() + std::chrono::milliseconds(timeLimitMs > 0 ? timeLimitMs : DefaultTimeLimit)};
    const QString tookTooLong = QStringLiteral("it took longer than %1 ms").arg(timeLimitMs > 0 ? timeLimitMs : DefaultTimeLimit);

    Decoder d;
    d.format = avformat_alloc_context();
    if (!d.format)
        return fail(path, QStringLiteral("out of memory"), failure);
    d.format->interrupt_callback.callback = &hasPassed;
    d.format->interrupt_callback.opaque = &deadline;
    // The file and nothing else: a playlist or a list of parts could name addresses or other files.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + QFile::encodeName(info.absoluteFilePath());
    // On failure this call frees the context and sets d.format to null, so the destructor does not
    // free it twice.
    int result = avformat_open_input(&d.format, url.constData(), nullptr, &options);
    // The open call leaves the options it did not use in the dictionary, so it is freed whatever
    // the result.
    av_dict_free(&options);
    // A read stopped by the deadline comes back as an ordinary error code, so the deadline is
    // asked first to give the right reason.
    if (result < 0)
        return fail(path, deadline.passed() ? tookTooLong : QStringLiteral("it does not open: %1").arg(errorText(result)), failure);
    if ((result = avformat_find_stream_info(d.format, nullptr)) < 0)
        return fail(path, deadline.passed() ? tookTooLong : QStringLiteral("its streams do not read: %1").arg(errorText(result)), failure);

    // The movie's pictures: the first video stream that is no cover picture, else a cover picture.
    int streamIndex = -1;
    bool cover = false;
    // A cover is only remembered while the search goes on: with a cover at 0, sound at 1 and video
    // at 2, streamIndex goes from 0 to 2.
    for (unsigned index = 0; index < d.format->nb_streams; ++index) {
        const AVStream* stream = d.format->streams[index];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        const bool isCover = stream->disposition & AV_DISPOSITION_ATTACHED_PIC;
        if (!isCover) {
            streamIndex = int(index);
            cover = false;
            break;
        }
        if (streamIndex < 0) {
            streamIndex = int(index);
            cover = true;
        }
    }
    if (streamIndex < 0)
        return fail(path, QStringLiteral("it has no pictures"), failure);
    AVStream* stream = d.format->streams[streamIndex];
    const AVCodecParameters* parameters = stream->codecpar;
    // Checked before a decoder is made. The product is taken in 64 bits so it cannot overflow;
    // 8000 x 6000 is 48 million and refused.
    if (parameters->width > FrameSideLimit || parameters->height > FrameSideLimit ||
        int64_t(parameters->width) * parameters->height > FramePixelLimit)
        return fail(path, QStringLiteral("its frames are too large (%1 x %2)").arg(parameters->width).arg(parameters->height), failure);
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return fail(path, QStringLiteral("nothing here decodes its pictures (%1)").arg(QString::fromUtf8(avcodec_get_name(parameters->codec_id))), failure);
    d.codec = avcodec_alloc_context3(codec);
    if (!d.codec || avcodec_parameters_to_context(d.codec, parameters) < 0)
        return fail(path, QStringLiteral("out of memory"), failure);
    // One thread: thumbnails are made several at a time already.
    d.codec->thread_count = 1;
    // The file's header may state smaller frames than the stream holds, so the decoder gets the
    // limit as well.
    d.codec->max_pixels = FramePixelLimit;
    if ((result = avcodec_open2(d.codec, codec, nullptr)) < 0)
        return fail(path, QStringLiteral("its decoder does not open: %1").arg(errorText(result)), failure);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    d.kept = av_frame_alloc();
    if (!d.packet || !d.frame || !d.kept)
        return fail(path, QStringLiteral("out of memory"), failure);

    // A tenth of the way in, from the key frame before it: the first frames are often black or a title.
    int64_t target = AV_NOPTS_VALUE;
    if (!cover) {
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        int64_t length = stream->duration;
        // The container's length is in microseconds and is converted to the stream's units. With
        // 60 s and a time base of 1/90000 the length is 5,400,000, and the target lies 540,000, or
        // 6 s, after the start.
        if (length == AV_NOPTS_VALUE || length <= 0)
            length = d.format->duration > 0 ? av_rescale_q(d.format->duration, AV_TIME_BASE_Q, stream->time_base) : 0;
        // When the length is unknown or under ten units, or the seek fails, target stays unset and
        // the first decoded frame is taken.
        if (length / 10 > 0 && av_seek_frame(d.format, streamIndex, start + length / 10, AVSEEK_FLAG_BACKWARD) >= 0) {
            target = start + length / 10;
            // The decoder must forget what it held before the jump.
            avcodec_flush_buffers(d.codec);
        }
    }

    bool kept = false;
    // Takes the frames the decoder has ready; true when one is at or past the target.
    const auto takeFrames = [&]() {
        while (avcodec_receive_frame(d.codec, d.frame) >= 0) {
            // The kept frame's buffers are released before the new one moves in. The latest frame
            // is always kept, so a movie that ends short of the target still gives a picture.
            av_frame_unref(d.kept);
            av_frame_move_ref(d.kept, d.frame);
            kept = true;
            const int64_t time = d.kept->best_effort_timestamp;
            // A frame without a time cannot be compared with the target and is accepted.
            if (target == AV_NOPTS_VALUE || time == AV_NOPTS_VALUE || time >= target)
                return true;
        }
        return false;
    };
    if (cover) {
        // The cover's packet belongs to the stream, so it is neither read nor released here. The
        // null packet after it tells the decoder that no more comes, which makes it hand out a
        // frame it holds back.
        avcodec_send_packet(d.codec, &stream->attached_pic);
        avcodec_send_packet(d.codec, nullptr);
        takeFrames();
    } else {
        bool found = false;
        // The limit counts packets of all streams, sound included. Reaching it is no failure if a
        // frame before the target was kept.
        for (int packets = 0; !found && packets < PacketLimit; ++packets) {
            if (deadline.passed())
                return fail(path, tookTooLong, failure);
            result = av_read_frame(d.format, d.packet);
            if (result < 0) {
                // The end (or a read that fails): what the decoder still holds.
                avcodec_send_packet(d.codec, nullptr);
                takeFrames();
                break;
            }
            // A packet that does not decode is passed over; the next key frame may.
            if (d.packet->stream_index == streamIndex && avcodec_send_packet(d.codec, d.packet) >= 0)
                found = takeFrames();
            // Packets of the other streams are released too, before the next read reuses d.packet.
            av_packet_unref(d.packet);
        }
    }
    // A read cut off by the deadline ends the loop like the end of the file; this keeps a frame
    // left from it from passing as the result.
    if (deadline.passed())
        return fail(path, tookTooLong, failure);
    if (!kept)
        return fail(path, QStringLiteral("none of its pictures decodes"), failure);

    const int width = d.kept->width;
    const int height = d.kept->height;
    // Measured again on the decoded frame, whose size may differ from the one in the stream's
    // parameters.
    if (width <= 0 || height <= 0 || width > FrameSideLimit || height > FrameSideLimit)
        return fail(path, QStringLiteral("its frames are too large (%1 x %2)").arg(width).arg(height), failure);
    // The picture as shown: its pixels' aspect, then its rotation, fitted in and never enlarged.
    const AVRational aspect = av_guess_sample_aspect_ratio(d.format, stream, d.kept);
    // Pixels need not be square: 720 x 576 with an aspect of 16:15 is shown 768 wide.
    double shownWidth = width;
    if (aspect.num > 0 && aspect.den > 0)
        shownWidth = width * av_q2d(aspect);
    const int rotation = rotationOf(stream);
    // Fitting uses the upright shape, but the scaler works on the stored one, so the sides are
    // swapped before and again after. A 1920 x 1080 frame turned by 90 is shown as 1080 x 1920,
    // fits 256 as 144 x 256, and is scaled to 256 x 144.
    QSizeF shown(shownWidth, height);
    if (rotation % 180)
        shown.transpose();
    if (shown.width() > maxSize || shown.height() > maxSize)
        shown.scale(maxSize, maxSize, Qt::KeepAspectRatio);
    // A very long, thin picture could round to a side of 0, which cannot be scaled to.
    QSize scaled(std::max(1, int(std::lround(shown.width()))), std::max(1, int(std::lround(shown.height()))));
    if (rotation % 180)
        scaled.transpose();

    bool fullRange = d.kept->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = plainFormat(AVPixelFormat(d.kept->format), &fullRange);
    d.scaler = sws_getContext(width, height, source, scaled.width(), scaled.height(), AV_PIX_FMT_RGB24,
                              SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!d.scaler)
        return fail(path, QStringLiteral("its pictures' format does not convert (%1)")
                              .arg(QString::fromUtf8(av_get_pix_fmt_name(source) ? av_get_pix_fmt_name(source) : "?")), failure);
    int* inverseTable = nullptr;
    int* table = nullptr;
    int sourceRange = 0, destinationRange = 0, brightness = 0, contrast = 0, saturation = 0;
    // Replaces just the source's color matrix and range and passes the other values back as read.
    // If the scaler has no such details for the format, its defaults stay.
    if (sws_getColorspaceDetails(d.scaler, &inverseTable, &sourceRange, &table, &destinationRange, &brightness,
                                 &contrast, &saturation) >= 0)
        sws_setColorspaceDetails(d.scaler, sws_getCoefficients(coefficientsFor(d.kept->colorspace)),
                                 fullRange ? 1 : sourceRange, table, destinationRange, brightness, contrast, saturation);
    QImage image(scaled, QImage::Format_RGB888);
    if (image.isNull())
        return fail(path, QStringLiteral("out of memory"), failure);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(d.scaler, d.kept->data, d.kept->linesize, 0, height, planes, strides) <= 0)
        return fail(path, QStringLiteral("its picture does not convert"), failure);
    // Turned after scaling, when fewer pixels have to move. A positive angle is clockwise in image
    // coordinates, as rotationOf gives it.
    if (rotation)
        image = image.transformed(QTransform().rotate(rotation));
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace platform::MoviePosterFrame
