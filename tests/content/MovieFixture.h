#pragma once

#include <QString>

// Writes a short movie made at test time with the media libraries' own encoders (no encoder program is
// needed): frames frames of a moving gradient at 25 frames a second, 160 × 120, as MPEG-4 video in an
// MP4 file or Motion JPEG in an AVI file. False, with error, when the encoder or the file fails.
namespace test {
enum class MovieCodec { Mpeg4, MotionJpeg };
bool writeTestMovie(const QString& path, MovieCodec codec, int frames, QString* error = nullptr);
// Writes milliseconds of a 440 Hz tone, mono at 44.1 kHz, as an MP3 file.
bool writeTestMP3(const QString& path, int milliseconds, QString* error = nullptr);
} // namespace test
