// corvale-render: the picture decoder. Decodes picture files, renders PDF pages and decodes movies'
// poster frames for the program's thumbnails and previews in a process of its own, so that a file that
// makes an image plug-in, the PDF engine or the media libraries crash or hang takes only this process down.
//   corvale-render --kind image|pdf|movie [--size PIXELS] [--pages FIRST-LAST] [--max-pixels N] -- FILE
//   corvale-render --serve
// The first answers once on standard output; the second reads requests from standard input and answers
// each in turn until its input ends or stays silent for a minute (the protocol is PictureDecoder's).
// Exits 0 after answering (a picture or "none"), 2 for arguments or a request it does not understand.
#include "platform/desktop/PictureDecoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <unistd.h>

using platform::PictureDecoder;

namespace {

constexpr int IdleLimitMs = 60000;

int usage()
{
    std::fputs("usage: corvale-render --kind image|pdf|movie [--size PIXELS] [--pages FIRST-LAST] [--max-pixels N] -- FILE\n"
               "       corvale-render --serve\n",
               stderr);
    return 2;
}

bool writeAll(const QByteArray& data)
{
    qint64 written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// Reads one byte at a time up to a newline, or exactly length bytes; false at the end of the input, after
// the idle limit, or past limit bytes.
bool readInput(QByteArray* into, qint64 length, bool toNewline, int idleMs)
{
    while (toNewline ? !into->endsWith('\n') : into->size() < length) {
        if (into->size() >= length)
            return false;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, idleMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[4096];
        const size_t room = toNewline ? 1 : size_t(std::min<qint64>(sizeof buffer, length - into->size()));
        const ssize_t n = ::read(STDIN_FILENO, buffer, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into->append(buffer, n);
    }
    return true;
}

// Faults a test can ask for, by the file's name, when CORVALE_RENDER_TEST_FAULTS is set: "crash…" dies
// of a signal, "hang…" never answers, "huge…" answers a picture far larger than any that is asked for.
std::optional<QByteArray> testFault(const PictureDecoder::Request& request)
{
    static const bool enabled = !qEnvironmentVariableIsEmpty("CORVALE_RENDER_TEST_FAULTS");
    if (!enabled)
        return std::nullopt;
    const QString name = QFileInfo(request.path).fileName();
    if (name.startsWith(QLatin1String("crash")))
        ::raise(SIGSEGV);
    if (name.startsWith(QLatin1String("hang")))
        for (;;)
            ::pause();
    if (name.startsWith(QLatin1String("huge"))) {
        PictureDecoder::Result small;
        small.image = QImage(4, 4, QImage::Format_RGB32);
        small.image.fill(Qt::blue);
        QByteArray answer = PictureDecoder::encodeAnswer(small);
        const qsizetype end = answer.indexOf('\n');
        const QByteArray length = answer.left(end).split(' ').last();
        const QByteArray side = QByteArray::number(PictureDecoder::SideLimit * 3);
        return "ok 0 " + side + ' ' + side + ' ' + length + answer.mid(end);
    }
    return std::nullopt;
}

QByteArray answer(const PictureDecoder::Request& request)
{
    if (const std::optional<QByteArray> fault = testFault(request))
        return *fault;
    return PictureDecoder::encodeAnswer(PictureDecoder::decode(request));
}

int serve()
{
    for (;;) {
        QByteArray line;
        if (!readInput(&line, PictureDecoder::MaximumLineLength, true, IdleLimitMs))
            return line.isEmpty() ? 0 : 2;
        qint64 pathLength = 0;
        std::optional<PictureDecoder::Request> request = PictureDecoder::parseRequestLine(line, &pathLength);
        if (!request)
            return 2;
        QByteArray path;
        if (!readInput(&path, pathLength, false, IdleLimitMs))
            return 2;
        request->path = QFile::decodeName(path);
        if (!writeAll(answer(*request)))
            return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A pipe whose reader is gone ends the writes, not the process in the middle of one.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments == QStringList{QStringLiteral("--serve")})
        return serve();

    PictureDecoder::Request request;
    bool hasKind = false;
    QStringList files;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        bool ok = true;
        if (argument == QLatin1String("--")) {
            files = arguments.mid(i + 1);
            break;
        } else if (argument == QLatin1String("--kind") && hasValue) {
            const std::optional<PictureDecoder::Kind> kind = PictureDecoder::kindNamed(arguments.at(++i).toLatin1());
            hasKind = kind.has_value();
            request.kind = kind.value_or(PictureDecoder::Kind::Image);
        } else if (argument == QLatin1String("--size") && hasValue) {
            request.size = arguments.at(++i).toInt(&ok);
            ok = ok && request.size >= 0 && request.size <= PictureDecoder::PageSideLimit;
        } else if (argument == QLatin1String("--pages") && hasValue) {
            const QStringList range = arguments.at(++i).split(QLatin1Char('-'));
            bool first = false;
            bool last = false;
            request.firstPage = range.value(0).toInt(&first);
            request.lastPage = range.size() == 2 ? range.value(1).toInt(&last) : request.firstPage;
            ok = first && (range.size() == 1 || last) && range.size() <= 2 && request.firstPage >= 1 &&
                 request.lastPage >= request.firstPage;
        } else if (argument == QLatin1String("--max-pixels") && hasValue) {
            request.maximumPixels = arguments.at(++i).toLongLong(&ok);
            ok = ok && request.maximumPixels > 0;
        } else {
            ok = false;
        }
        if (!ok)
            return usage();
    }
    if (!hasKind || files.size() != 1)
        return usage();
    request.path = files.first();
    return writeAll(answer(request)) ? 0 : 1;
}
