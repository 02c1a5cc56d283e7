/*
 * Turns one request into one picture, and turns requests and answers into the bytes that cross the
 * pipe to a decoder process. decode picks a path by the request's kind, and each path returns
 * either a Result with an image or one made by failed, which carries the reason. encodeRequest and
 * parseRequestLine are the two halves of one format, as are encodeAnswer and parseAnswerHeader, so
 * a change to one half needs the same change in the other. Nothing is kept from one call to the
 * next.
 */
#include "platform/desktop/PictureDecoder.h"

#include "platform/desktop/MoviePosterFrame.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>

namespace platform {

namespace {

PictureDecoder::Result failed(PictureDecoder::Failure failure, const QString& message)
{
    PictureDecoder::Result result;
    result.failure = failure;
    result.message = message;
    return result;
}

QString sizeText(qint64 width, qint64 height) { return QStringLiteral("%1 x %2").arg(width).arg(height); }

// A picture scaled down for a thumbnail is held to the side limit as well; one kept at its own size only
// to its number of pixels.
bool tooLarge(qint64 width, qint64 height, const PictureDecoder::Request& request)
{
    // At size 128 a picture of 30000 x 10 is refused for its side; at size 0 its 300000 pixels
    // pass the default limit of 400000000. The sides come in as qint64 because the product of two
    // int sides, such as 60000 x 60000, would overflow an int.
    if (request.size > 0 && (width > PictureDecoder::SideLimit || height > PictureDecoder::SideLimit))
        return true;
    return width * height > request.maximumPixels;
}

PictureDecoder::Result decodeImage(const PictureDecoder::Request& request)
{
    QImageReader reader(request.path);
    // The content decides the format, so a picture with a wrong file extension can still be read.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The size in the header is checked before anything is decoded.
    const QSize original = reader.size();
    // A format may not tell its size before it is decoded; the checks after read() cover that
    // case.
    if (original.isValid()) {
        if (tooLarge(original.width(), original.height(), request))
            return failed(PictureDecoder::Failure::TooLarge, sizeText(original.width(), original.height()));
        // The reader is asked for the small picture directly. One of 10000 x 10 at size 128 would
        // come to 128 x 0, which expandedTo lifts to 128 x 1.
        if (request.size > 0 && (original.width() > request.size || original.height() > request.size))
            reader.setScaledSize(original.scaled(request.size, request.size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return failed(PictureDecoder::Failure::Unreadable, reader.errorString());
    // Checked again on the real picture, since the header may have given no size.
    if (tooLarge(image.width(), image.height(), request))
        return failed(PictureDecoder::Failure::TooLarge, sizeText(image.width(), image.height()));
    // Does nothing when the reader has already scaled the picture to fit.
    if (request.size > 0 && (image.width() > request.size || image.height() > request.size))
        image = image.scaled(request.size, request.size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    PictureDecoder::Result result;
    result.image = std::move(image);
    return result;
}

PictureDecoder::Result renderPdf(const PictureDecoder::Request& request)
{
    QPdfDocument document;
    if (document.load(request.path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return failed(PictureDecoder::Failure::Unreadable, QStringLiteral("the PDF document cannot be read"));
    PictureDecoder::Result result;
    result.pageCount = document.pageCount();
    // In a document of 3 pages, a request for pages 2 to 9 becomes 2 to 3. A request for page 5
    // leaves first at 5 and is refused below.
    const int first = std::max(1, request.firstPage);
    const int last = std::min(result.pageCount, std::max(first, request.lastPage));
    if (first > result.pageCount)
        return failed(PictureDecoder::Failure::Unreadable, QStringLiteral("the document has no page %1").arg(first));
    const int side = std::clamp(request.size > 0 ? request.size : PictureDecoder::PageSideLimit, 1, PictureDecoder::PageSideLimit);
    for (int page = first; page <= last; ++page) {
        const QSizeF points = document.pagePointSize(page - 1);
        if (points.isEmpty())
            return failed(PictureDecoder::Failure::Unreadable, QStringLiteral("page %1 has no size").arg(page));
        // A page of 595 x 842 points at size 128 becomes about 90 x 128 pixels. With size 0 a
        // point becomes a pixel, and only a page longer than side is scaled down.
        QSizeF wanted = request.size > 0 ? points.scaled(side, side, Qt::KeepAspectRatio) : points;
        if (wanted.width() > side || wanted.height() > side)
            wanted = wanted.scaled(side, side, Qt::KeepAspectRatio);
        const QSize pixels = wanted.toSize().expandedTo(QSize(1, 1));
        QImage rendered = document.render(page - 1, pixels);
        if (rendered.isNull())
            return failed(PictureDecoder::Failure::Unreadable, QStringLiteral("page %1 cannot be drawn").arg(page));
        // Later pages are drawn and then dropped: the result holds only the first. They still
        // count, because one that has no size or cannot be drawn fails the whole request.
        if (page != first)
            continue;
        // Pages without a background are white paper.
        QImage paper(rendered.size(), QImage::Format_ARGB32_Premultiplied);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(0, 0, rendered);
        painter.end();
        result.image = paper.convertToFormat(QImage::Format_RGB32);
    }
    return result;
}

PictureDecoder::Result posterFrame(const PictureDecoder::Request& request)
{
    // Size 0 stands for the largest poster frame there is, not for an unlimited one.
    const int side = request.size > 0 ? std::min(request.size, MoviePosterFrame::MaximumSize) : MoviePosterFrame::MaximumSize;
    QString reason;
    QImage image = MoviePosterFrame::imageForFile(request.path, side, MoviePosterFrame::DefaultTimeLimit, &reason);
    if (image.isNull())
        return failed(PictureDecoder::Failure::Unreadable, reason);
    // The frame already fits into side, so this refuses it only when maximumPixels is the tighter
    // limit.
    if (tooLarge(image.width(), image.height(), request))
        return failed(PictureDecoder::Failure::TooLarge, sizeText(image.width(), image.height()));
    PictureDecoder::Result result;
    result.image = std::move(image);
    return result;
}

} // namespace

PictureDecoder::Result PictureDecoder::decode(const Request& request)
{
    // A kind added to the enum needs its own case here, or it is decoded as an image.
    switch (request.kind) {
    case Kind::PDF:
        return renderPdf(request);
    case Kind::Movie:
        return posterFrame(request);
    case Kind::Image:
        break;
    }
    return decodeImage(request);
}

QString PictureDecoder::nameOfKind(Kind kind)
{
    switch (kind) {
    case Kind::PDF:
        return QStringLiteral("pdf");
    case Kind::Movie:
        return QStringLiteral("movie");
    case Kind::Image:
        break;
    }
    return QStringLiteral("image");
}

std::optional<PictureDecoder::Kind> PictureDecoder::kindNamed(QByteArrayView name)
{
    // Compares with nameOfKind, so that writing and reading use the same words. A new kind must
    // join this list too, or its requests are refused.
    for (const Kind kind : {Kind::Image, Kind::PDF, Kind::Movie})
        if (name == nameOfKind(kind).toLatin1())
            return kind;
    return std::nullopt;
}

QByteArray PictureDecoder::encodeRequest(const Request& request)
{
    // The length counts encoded bytes, not characters, and goes ahead of the path, so a path may
    // contain spaces or newlines. Example: "image 128 1 1 400000000 10", a newline, then the 10
    // bytes of "/tmp/a.png".
    const QByteArray path = QFile::encodeName(request.path);
    return nameOfKind(request.kind).toLatin1() + ' ' + QByteArray::number(request.size) + ' ' +
           QByteArray::number(request.firstPage) + ' ' + QByteArray::number(request.lastPage) + ' ' +
           QByteArray::number(request.maximumPixels) + ' ' + QByteArray::number(path.size()) + '\n' + path;
}

std::optional<PictureDecoder::Request> PictureDecoder::parseRequestLine(const QByteArray& line, qint64* pathLength)
{
    // Two spaces in a row give an empty word, which makes the count wrong and the line refused.
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 6)
        return std::nullopt;
    Request request;
    const std::optional<Kind> kind = kindNamed(words[0]);
    if (!kind)
        return std::nullopt;
    request.kind = *kind;
    bool ok[5] = {};
    request.size = words[1].toInt(&ok[0]);
    request.firstPage = words[2].toInt(&ok[1]);
    request.lastPage = words[3].toInt(&ok[2]);
    request.maximumPixels = words[4].toLongLong(&ok[3]);
    const qint64 length = words[5].toLongLong(&ok[4]);
    // Ranges are checked here as well as syntax, so an accepted request has pages in order and a
    // path length between 1 and MaximumPathLength. pathLength is left untouched when the line is
    // refused.
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool each) { return each; }) || request.size < 0 ||
        request.size > PageSideLimit || request.firstPage < 1 || request.lastPage < request.firstPage ||
        request.maximumPixels <= 0 || length <= 0 || length > MaximumPathLength)
        return std::nullopt;
    *pathLength = length;
    return request;
}

QByteArray PictureDecoder::encodeAnswer(const Result& result)
{
    if (result.failure == Failure::None && !result.image.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // Little compression: the answer only crosses a pipe.
        writer.setCompression(1);
        if (writer.write(result.image)) {
            return "ok " + QByteArray::number(result.pageCount) + ' ' + QByteArray::number(result.image.width()) + ' ' +
                   QByteArray::number(result.image.height()) + ' ' + QByteArray::number(png.size()) + '\n' + png;
        }
    }
    // Also reached when there is no failure but the image is null or cannot be written as PNG; the
    // answer is then "unreadable" with whatever message there is, possibly of length 0.
    const QByteArray message = result.message.toUtf8();
    const QByteArray reason = result.failure == Failure::TooLarge ? "too-large" : "unreadable";
    return "none " + reason + ' ' + QByteArray::number(message.size()) + '\n' + message;
}

std::optional<PictureDecoder::AnswerHeader> PictureDecoder::parseAnswerHeader(const QByteArray& line)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    AnswerHeader header;
    bool ok = false;
    if (words.size() == 5 && words[0] == "ok") {
        bool each[4] = {};
        header.ok = true;
        header.pageCount = words[1].toInt(&each[0]);
        header.width = words[2].toInt(&each[1]);
        header.height = words[3].toInt(&each[2]);
        header.length = words[4].toLongLong(&each[3]);
        // A page count of 0 is normal, as only PDF documents set it; a picture without width,
        // height or bytes is not.
        ok = std::all_of(std::begin(each), std::end(each), [](bool value) { return value; }) && header.pageCount >= 0 &&
             header.width > 0 && header.height > 0 && header.length > 0;
    } else if (words.size() == 3 && words[0] == "none") {
        // A reason word other than "too-large" is taken as unreadable rather than refused.
        header.failure = words[1] == "too-large" ? Failure::TooLarge : Failure::Unreadable;
        header.length = words[2].toLongLong(&ok);
        // The message may be empty, so a length of 0 is accepted here, unlike for a picture.
        ok = ok && header.length >= 0;
    }
    if (!ok)
        return std::nullopt;
    return header;
}

} // namespace platform
