#pragma once

#include <QImage>
#include <QString>

namespace platform {

// The poster frame of a movie file: the picture a tenth of the way in (the first frame of a movie whose
// length is unknown, or of one so short that a tenth is no way in), as the movie is shown: its pixel aspect
// and its rotation applied, fitted into maxSize pixels per side and never enlarged. A file with no video, a
// video that does not decode, frames larger than FrameSideLimit, a file read past the time limit or a frame
// not found within PacketLimit packets give a null image and one log line.
//
// Decoded with the media libraries (libavformat, libavcodec, libswscale) on the calling thread, which it
// blocks; it opens nothing but the file itself (no network, no other file a playlist names) and holds no
// state between calls, so it is thread-safe. The program has it done in the picture decoder program
// (PictureDecoderProcess, kind Movie), so that a file that crashes or hangs the media libraries costs
// only that process; it decodes here only when that program is missing.
namespace MoviePosterFrame {

// Milliseconds a poster frame may take, from opening the file to the scaled picture.
inline constexpr int DefaultTimeLimit = 8000;
// Frames wider or taller than this (in pixels) are not decoded.
inline constexpr int FrameSideLimit = 16384;
// Packets read from the file, after the seek, before the frame counts as not found.
inline constexpr int PacketLimit = 3000;
// The largest picture handed back, per side.
inline constexpr int MaximumSize = 4096;

// failure, when given, is set to why there is no picture.
QImage imageForFile(const QString& path, int maxSize, int timeLimitMs = DefaultTimeLimit, QString* failure = nullptr);

} // namespace MoviePosterFrame

} // namespace platform
