/*
 * Makes real video and MP3 files through FFmpeg for tests to open. Both writers take the same
 * path: container, encoder, stream parameters, output file, header, frames, a final drain of the
 * encoder, trailer. That order matters, because the header is built from the opened encoder's
 * parameters and the trailer needs every packet written first. One Writer holds the FFmpeg objects
 * of a call and releases them on success and on early return alike, while encode moves frames from
 * the encoder to the file and fail turns an FFmpeg code into the caller's message.
 */
#include "tests/content/MovieFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <memory>

namespace test {

namespace {

// Owns what one writing call allocates, so a return from any step needs no clean-up of its own.
// The stream belongs to the format context and goes with it, which is why the destructor does not
// free it. The FFmpeg free functions used here accept pointers that are still null.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVStream* stream = nullptr;
    ~Writer()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        // The output is reached through the format context, so it has to be closed before that
        // context is freed.
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

// Returns false in every case, so a caller can report and leave in one statement. A null error
// drops the message, and a code of 0 leaves out FFmpeg's own text.
bool fail(QString* error, const char* what, int code = 0)
{
    if (error) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        if (code)
            av_strerror(code, text, sizeof text);
        *error = QString::fromLatin1(what) + (code ? QStringLiteral(": ") + QString::fromLatin1(text) : QString());
    }
    return false;
}

// Sends frame (null: the end) and writes whatever packets the encoder gives back.
bool encode(Writer& writer, AVFrame* frame, QString* error)
{
    int result = avcodec_send_frame(writer.codec, frame);
    if (result < 0)
        return fail(error, "sending a frame", result);
    // One frame may yield no packet or several, so this reads until the encoder wants more input
    // (EAGAIN) or has been drained (EOF). Both are normal ends, and any other negative code is a
    // failure.
    while ((result = avcodec_receive_packet(writer.codec, writer.packet)) >= 0) {
        // The encoder counts in its own time base, but the muxer may have chosen another for the
        // stream when the header was written. With 1/25 in the encoder and 1/12800 in the stream,
        // time 3 becomes 1536.
        av_packet_rescale_ts(writer.packet, writer.codec->time_base, writer.stream->time_base);
        writer.packet->stream_index = writer.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one
        // serves the next round.
        if ((result = av_interleaved_write_frame(writer.format, writer.packet)) < 0)
            return fail(error, "writing a packet", result);
    }
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? true : fail(error, "encoding", result);
}

} // namespace

bool writeTestMovie(const QString& path, MovieCodec kind, int frames, QString* error, int rotation, int width, int height)
{
    Writer writer;
    const QByteArray file = path.toUtf8();
    const char* container = kind == MovieCodec::Mpeg4 ? "mp4" : "avi";
    // The container is asked for by name, so the ending of the path does not decide the format.
    if (avformat_alloc_output_context2(&writer.format, nullptr, container, file.constData()) < 0 || !writer.format)
        return fail(error, "no container");
    const AVCodec* codec = avcodec_find_encoder(kind == MovieCodec::Mpeg4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_MJPEG);
    if (!codec)
        return fail(error, "no encoder");
    writer.stream = avformat_new_stream(writer.format, nullptr);
    writer.codec = avcodec_alloc_context3(codec);
    if (!writer.stream || !writer.codec)
        return fail(error, "out of memory");
    writer.codec->width = width;
    writer.codec->height = height;
    // Times count frames: a pts of 25 is one second in.
    writer.codec->time_base = AVRational{1, 25};
    writer.codec->framerate = AVRational{25, 1};
    writer.codec->gop_size = 12;
    writer.codec->bit_rate = 400000;
    // Motion JPEG gets the full-range variant of the same 4:2:0 layout, so the plane filling below
    // serves both codecs.
    writer.codec->pix_fmt = kind == MovieCodec::Mpeg4 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUVJ420P;
    // MP4 keeps the codec's headers once in the container instead of in the stream. The encoder
    // has to know this before it is opened.
    if (writer.format->oformat->flags & AVFMT_GLOBALHEADER)
        writer.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(writer.codec, codec, nullptr);
    if (result < 0)
        return fail(error, "opening the encoder", result);
    // Copied only after opening, because the encoder fills in its header data then and the muxer
    // needs it for the file's header.
    avcodec_parameters_from_context(writer.stream->codecpar, writer.codec);
    writer.stream->time_base = writer.codec->time_base;
    if (rotation) {
        // The matrix turns counter-clockwise: the picture is shown turned by rotation degrees clockwise.
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(writer.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix)
            return fail(error, "no display matrix");
        av_display_rotation_set(matrix, -rotation);
    }
    if ((result = avio_open(&writer.format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
        return fail(error, "opening the file", result);
    if ((result = avformat_write_header(writer.format, nullptr)) < 0)
        return fail(error, "writing the header", result);

    writer.frame = av_frame_alloc();
    writer.packet = av_packet_alloc();
    writer.frame->format = writer.codec->pix_fmt;
    writer.frame->width = writer.codec->width;
    writer.frame->height = writer.codec->height;
    if (!writer.frame || !writer.packet || av_frame_get_buffer(writer.frame, 0) < 0)
        return fail(error, "no frame");
    for (int index = 0; index < frames; ++index) {
        // The encoder may still hold a reference to the previous picture. This gives the frame its
        // own buffer in that case, so drawing does not change a picture waiting to be encoded.
        if (av_frame_make_writable(writer.frame) < 0)
            return fail(error, "frame not writable");
        // A diagonal gradient moving right, on a bluish ground.
        for (int y = 0; y < writer.codec->height; ++y)
            for (int x = 0; x < writer.codec->width; ++x)
                writer.frame->data[0][y * writer.frame->linesize[0] + x] = uint8_t(x + y + index * 4);
        // Each colour plane has half the width and height, 80 × 60 for a 160 × 120 picture, hence
        // the even sizes.
        for (int y = 0; y < writer.codec->height / 2; ++y)
            for (int x = 0; x < writer.codec->width / 2; ++x) {
                writer.frame->data[1][y * writer.frame->linesize[1] + x] = 160;
                writer.frame->data[2][y * writer.frame->linesize[2] + x] = uint8_t(96 + index);
            }
        writer.frame->pts = index;
        if (!encode(writer, writer.frame, error))
            return false;
    }
    // Encoders can hold frames back, so the null frame brings out the remaining packets before the
    // trailer.
    if (!encode(writer, nullptr, error))
        return false;
    // The MP4 muxer by default writes the index of its samples here, and without it the file
    // cannot be played.
    if ((result = av_write_trailer(writer.format)) < 0)
        return fail(error, "writing the trailer", result);
    return true;
}

bool writeTestMP3(const QString& path, int milliseconds, QString* error)
{
    Writer writer;
    const QByteArray file = path.toUtf8();
    if (avformat_alloc_output_context2(&writer.format, nullptr, "mp3", file.constData()) < 0 || !writer.format)
        return fail(error, "no container");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!codec)
        return fail(error, "no MP3 encoder");
    writer.stream = avformat_new_stream(writer.format, nullptr);
    writer.codec = avcodec_alloc_context3(codec);
    if (!writer.stream || !writer.codec)
        return fail(error, "out of memory");
    writer.codec->sample_fmt = AV_SAMPLE_FMT_S16P;
    writer.codec->sample_rate = 44100;
    writer.codec->bit_rate = 64000;
    av_channel_layout_default(&writer.codec->ch_layout, 1);
    // One tick is one sample, so a frame's pts is simply the number of its first sample.
    writer.codec->time_base = AVRational{1, 44100};
    int result = avcodec_open2(writer.codec, codec, nullptr);
    if (result < 0)
        return fail(error, "opening the encoder", result);
    avcodec_parameters_from_context(writer.stream->codecpar, writer.codec);
    writer.stream->time_base = writer.codec->time_base;
    if ((result = avio_open(&writer.format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
        return fail(error, "opening the file", result);
    if ((result = avformat_write_header(writer.format, nullptr)) < 0)
        return fail(error, "writing the header", result);
    writer.frame = av_frame_alloc();
    writer.packet = av_packet_alloc();
    writer.frame->format = writer.codec->sample_fmt;
    writer.frame->nb_samples = writer.codec->frame_size;
    av_channel_layout_copy(&writer.frame->ch_layout, &writer.codec->ch_layout);
    writer.frame->sample_rate = writer.codec->sample_rate;
    if (!writer.frame || !writer.packet || av_frame_get_buffer(writer.frame, 0) < 0)
        return fail(error, "no frame");
    // Widened before multiplying, since 44100 times the milliseconds exceeds a 32-bit int after
    // about 48 seconds.
    const qint64 total = qint64(milliseconds) * writer.codec->sample_rate / 1000;
    // Frames have the size the encoder set when it was opened, so the sound is rounded up to a
    // whole frame. With 1152 samples a frame, 1000 ms is 44100 samples and takes 39 frames, about
    // 1019 ms.
    for (qint64 sample = 0; sample < total; sample += writer.frame->nb_samples) {
        if (av_frame_make_writable(writer.frame) < 0)
            return fail(error, "frame not writable");
        auto* samples = reinterpret_cast<int16_t*>(writer.frame->data[0]);
        // The phase comes from the sample's place in the whole sound, so the tone runs on without
        // a jump between frames. A peak of 8000 stays well inside 16 bits.
        for (int index = 0; index < writer.frame->nb_samples; ++index)
            samples[index] = int16_t(8000 * std::sin(2 * M_PI * 440.0 * double(sample + index) / 44100.0));
        writer.frame->pts = sample;
        if (!encode(writer, writer.frame, error))
            return false;
    }
    if (!encode(writer, nullptr, error))
        return false;
    if ((result = av_write_trailer(writer.format)) < 0)
        return fail(error, "writing the trailer", result);
    return true;
}

} // namespace test
