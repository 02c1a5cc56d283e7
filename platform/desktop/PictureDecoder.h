#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <optional>

namespace platform {

// Turns picture files, PDF pages and movies' poster frames (MoviePosterFrame) into images. This is the work the picture decoder program
// "corvale-render" does for the program in a process of its own (PictureDecoderProcess), so that a file
// that makes an image plug-in or the PDF engine crash or hang costs only its own picture; the program
// uses it directly only when that program is missing. Needs nothing but Qt Gui, Qt Pdf and the media
// libraries: the decoder program compiles this file in, and MoviePosterFrame's.
//
// The decoder speaks one small protocol, on its standard input and output:
//   request:  "<kind> <size> <first page> <last page> <maximum pixels> <path length>\n" and the path's
//             bytes (kind "image", "pdf" or "movie"; size 0 keeps a picture's own size, a poster frame's
//             up to MoviePosterFrame::MaximumSize);
//   answer:   "ok <page count> <width> <height> <length>\n" and a PNG of that many bytes, or
//             "none <reason> <length>\n" and a message of that many bytes (reason "unreadable" or
//             "too-large").
// Run with the request's words as arguments instead, it answers once and exits.
class PictureDecoder {
public:
    enum class Kind { Image, PDF, Movie };
    enum class Failure { None, Unreadable, TooLarge };

    struct Request {
        Kind kind = Kind::Image;
        QString path;
        // Pixels the picture is scaled to fit on its longer side; 0 keeps its own size.
        int size = 128;
        // The PDF pages (from 1) that are rendered, each at size; the answer shows the first of them.
        // Pages past the document's end are left out.
        int firstPage = 1;
        int lastPage = 1;
        // A picture with more pixels than this is not decoded, nor one with a side longer than SideLimit
        // that is to be scaled down.
        qint64 maximumPixels = qint64(SideLimit) * SideLimit;
    };

    struct Result {
        Failure failure = Failure::None;
        QString message; // why there is no picture
        QImage image;
        int pageCount = 0; // of a PDF document
    };

    // Pixels per side above which a picture is not decoded for a scaled-down copy.
    static constexpr int SideLimit = 20000;
    // Pixels per side of a rendered PDF page, whatever the size asked for.
    static constexpr int PageSideLimit = 8192;
    // Bytes of a path in a request, and of a request's first line.
    static constexpr qint64 MaximumPathLength = 64 * 1024;
    static constexpr qint64 MaximumLineLength = 256;

    static Result decode(const Request& request);

    // The wire form of a request and of an answer (see above).
    static QByteArray encodeRequest(const Request& request);
    // A request's first line (without the path that follows it); nothing when it is malformed.
    static std::optional<Request> parseRequestLine(const QByteArray& line, qint64* pathLength);
    static QByteArray encodeAnswer(const Result& result);

    // An answer's first line, without its newline.
    struct AnswerHeader {
        bool ok = false;
        Failure failure = Failure::None;
        int pageCount = 0;
        int width = 0;
        int height = 0;
        qint64 length = 0;
    };
    static std::optional<AnswerHeader> parseAnswerHeader(const QByteArray& line);

    static QString nameOfKind(Kind kind);
    // The kind a request's word names; nothing for a word that names none.
    static std::optional<Kind> kindNamed(QByteArrayView name);
};

} // namespace platform
