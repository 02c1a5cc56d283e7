#pragma once

#include <QString>

// Writes a short movie made at test time with the media libraries' own encoders (no encoder program is
// needed): frames frames of a moving gradient at 25 frames a second, 160 × 120, as MPEG-4 video in an
// MP4 file or Motion JPEG in an AVI file. False, with error, when the encoder or the file fails. The top
// left corner's brightness grows with the frame's number (4 steps a frame, from 0), so a test can tell
// which frame a picture shows. A size other than 160 x 120 (even numbers) and, in an MP4 file, a rotation
// to show it with (degrees clockwise) can be asked for.
namespace test {
enum class MovieCodec { Mpeg4, MotionJpeg };
bool writeTestMovie(const QString& path, MovieCodec codec, int frames, QString* error = nullptr, int rotation = 0,
                    int width = 160, int height = 120);
// Writes milliseconds of a 440 Hz tone, mono at 44.1 kHz, as an MP3 file.
bool writeTestMP3(const QString& path, int milliseconds, QString* error = nullptr);
} // namespace test
