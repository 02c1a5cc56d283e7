/*
 * Has pictures decoded by separate processes and checks their answers before the program uses
 * them. decode takes an idle Worker or starts one, sends the request, reads one whole answer,
 * checks it with readAnswer and puts the worker back; after a bad or missing answer the worker is
 * killed instead. decodeOnce runs a process for a single request and shares the same check. Both
 * turn to decodeHere when decoderPath gives no program. The idle workers are shared between
 * threads under m_mutex, while a worker in use belongs to one decode call alone.
 */
#include "platform/desktop/PictureDecoderProcess.h"

#include "platform/desktop/ChildProcess.h"
#include "platform/desktop/MoviePosterFrame.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Guards pathStorage, which must not be touched without it. Both are statics inside functions, so
// they are built on first use, whichever thread comes first.
std::mutex& pathMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Holds the path given to setDecoderPath. Without a value, decoderPath looks beside the program;
// an empty path that was set counts as a value and makes decode work inside the program.
std::optional<QString>& pathStorage()
{
    static std::optional<QString> path;
    return path;
}

// How long a process whose answer broke off is given to be gone before it counts as having stopped.
constexpr int EndWaitMs = 5000;

void logFailure(const QString& path, const QString& reason)
{
    qWarning().noquote() << QStringLiteral("The picture decoder gave no picture of %1: %2").arg(path, reason);
}

// The picture answered for request may be no larger than what was asked for.
bool fitsRequest(const PictureDecoder::Request& request, qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return false;
    // A scaled picture is held to the size alone. The limits below are for size 0, where the kind
    // and maximumPixels set the bound.
    if (request.size > 0)
        return width <= request.size && height <= request.size;
    if (request.kind == PictureDecoder::Kind::PDF && (width > PictureDecoder::PageSideLimit || height > PictureDecoder::PageSideLimit))
        return false;
    if (request.kind == PictureDecoder::Kind::Movie &&
        (width > MoviePosterFrame::MaximumSize || height > MoviePosterFrame::MaximumSize))
        return false;
    return width * height <= request.maximumPixels;
}

// The answer in data (header line and body), checked against the request; a reason when it is bad.
std::optional<PictureDecoderProcess::Answer> readAnswer(const PictureDecoder::Request& request, const QByteArray& data,
                                                        qint64 answerLimit, PictureDecoderProcess::Picture picture,
                                                        QString* reason)
{
    // The body must be exactly as long as announced. For "none unreadable 4" the newline is at
    // index 17, so 22 bytes in all leave 22 - 17 - 1 = 4.
    const qsizetype end = data.indexOf('\n');
    const std::optional<PictureDecoder::AnswerHeader> header =
        end < 0 ? std::nullopt : PictureDecoder::parseAnswerHeader(data.left(end));
    if (!header || data.size() - end - 1 != header->length) {
        *reason = QStringLiteral("its answer does not read");
        return std::nullopt;
    }
    PictureDecoderProcess::Answer answer;
    const QByteArray body = data.mid(end + 1);
    // A refusal is a valid answer, not a bad one: it is returned with its failure and message,
    // reason stays unset, and decode keeps the worker.
    if (!header->ok) {
        answer.result.failure = header->failure;
        answer.result.message = QString::fromUtf8(body);
        return answer;
    }
    if (header->length > answerLimit || !fitsRequest(request, header->width, header->height)) {
        *reason = QStringLiteral("its image is too large");
        return std::nullopt;
    }
    // The PNG's own size must be the one announced before any of it is decoded.
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // size() reads the PNG's header only. Without this comparison a small announced size could
    // stand before a huge picture, and the check by fitsRequest would mean nothing.
    if (reader.size() != QSize(header->width, header->height)) {
        *reason = reader.size().isValid() ? QStringLiteral("its image is too large") : QStringLiteral("its image does not read");
        return std::nullopt;
    }
    answer.result.pageCount = header->pageCount;
    // The caller gets the bytes as they came. Only the PNG's size has been checked here, so broken
    // pixel data shows when the caller decodes it.
    if (picture == PictureDecoderProcess::Picture::AsPNG) {
        answer.png = body;
        return answer;
    }
    answer.result.image = reader.read();
    if (answer.result.image.isNull()) {
        *reason = QStringLiteral("its image does not read");
        return std::nullopt;
    }
    return answer;
}

// A movie the decoder found no poster frame in gets the same line it would get decoded here.
void logAnswer(const PictureDecoder::Request& request, const PictureDecoderProcess::Answer& answer)
{
    if (request.kind == PictureDecoder::Kind::Movie && answer.result.failure != PictureDecoder::Failure::None)
        qWarning().noquote() << QStringLiteral("Movie %1 gave no poster frame: %2").arg(request.path, answer.result.message);
}

// Without the decoder program: the same work, here.
PictureDecoderProcess::Answer decodeHere(const PictureDecoder::Request& request, PictureDecoderProcess::Picture picture)
{
    // Logged once per run of the program, not once per picture.
    static std::once_flag logged;
    std::call_once(logged, [] {
        qWarning().noquote() << QStringLiteral("The picture decoder corvale-render is missing; pictures are decoded inside the program");
    });
    PictureDecoderProcess::Answer answer;
    // Runs on the calling thread; the caller's time limit and answer limit do not reach this path.
    answer.result = PictureDecoder::decode(request);
    if (picture == PictureDecoderProcess::Picture::AsPNG && !answer.result.image.isNull()) {
        QBuffer buffer(&answer.png);
        buffer.open(QIODevice::WriteOnly);
        answer.result.image.save(&buffer, "PNG");
        // Leaves the picture in one form only, as readAnswer does: PNG bytes or an image, not
        // both.
        answer.result.image = QImage();
    }
    return answer;
}

// Resets the descriptor to -1, so a second call does nothing. Closing the same number twice could
// close a descriptor another thread has just opened.
void closeDescriptor(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// A decoder process serving requests on a socket that is its standard input and output.
struct PictureDecoderProcess::Worker {
    pid_t pid = -1;
    int socket = -1;
    QElapsedTimer idle;

    static std::unique_ptr<Worker> start(const QString& program)
    {
        int pair[2] = {-1, -1};
        // Both ends close on exec, so other programs started meanwhile do not inherit them. A
        // stray copy of the child's end would hide the end of stream that tells the worker has
        // gone. The copies made by dup2 below stay open in the child.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return nullptr;
        QList<QByteArray> arguments;
        // At the lowest priority from its first instruction: thumbnails leave the machine to the user.
        if (QFileInfo(QStringLiteral("/usr/bin/nice")).isExecutable())
            arguments << QByteArray("/usr/bin/nice") << QByteArray("-n") << QByteArray("19") << QByteArray("--");
        arguments << QFile::encodeName(program) << QByteArray("--serve");
        // argv points into the byte arrays of arguments, so that list must stay unchanged until
        // posix_spawn has returned. The null pointer marks the end.
        std::vector<char*> argv;
        for (QByteArray& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A group of its own, so stopping it reaches anything it started; default signal handling.
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        // A child inherits the blocked signals of the thread that starts it and the signals the
        // program ignores; both are reset here.
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        // The group, mask and default signals set above count only when their flags are given.
        // stop relies on the group, since it signals -pid.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        auto worker = std::make_unique<Worker>();
        const int spawned = ::posix_spawn(&worker->pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // The child has its own copies. If this end stayed open here, recv would not report the
        // end of stream when the process dies.
        closeDescriptor(pair[1]);
        if (spawned != 0) {
            closeDescriptor(pair[0]);
            return nullptr;
        }
        worker->socket = pair[0];
        return worker;
    }

    ~Worker() { stop(); }

    // An idle process says nothing until it is asked: anything to read, or its end closed, means it has
    // gone (ended by itself or by someone else) and the next request would be lost with it.
    bool isIdleAndAlive() const
    {
        // A timeout of 0 returns at once, which matters because takeWorker calls this with m_mutex
        // held. An error from poll counts as gone, too.
        pollfd state{socket, POLLIN, 0};
        return ::poll(&state, 1, 0) == 0;
    }

    // Ends the process and its group and collects it; the status it ended with.
    int stop()
    {
        // Safe to call repeatedly: the socket and pid are set to -1, so the destructor finds
        // nothing left to do after an earlier stop. When endReason has already collected the
        // process, only the socket is closed.
        closeDescriptor(socket);
        if (pid <= 0)
            return 0;
        ::kill(-pid, SIGKILL);
        int status = 0;
        // Collects the process so that it does not stay behind as a zombie; a wait broken off by a
        // signal is started again.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        return status;
    }

    // What became of a process whose answer broke off: its status, once it is gone.
    QString endReason()
    {
        int status = 0;
        pid_t done = 0;
        // It closed its end: it is exiting, or has (a crash may take a moment on a busy machine).
        QElapsedTimer waited;
        waited.start();
        // Asks every 2 ms without blocking, for at most EndWaitMs, so the caller can wait that
        // much longer than its own time limit.
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && waited.elapsed() < EndWaitMs)
            ::usleep(2000);
        // pid is kept here, so that the stop which follows in decode still kills the process.
        if (done != pid)
            return QStringLiteral("it stopped answering");
        // The process has been collected and its number may be given to another one, so stop must
        // not signal it.
        pid = -1;
        if (WIFSIGNALED(status))
            return QStringLiteral("it crashed");
        return QStringLiteral("it exited with status %1").arg(WEXITSTATUS(status));
    }

    bool send(const QByteArray& request)
    {
        qint64 sent = 0;
        while (sent < request.size()) {
            // The socket may take only part of the request, hence the loop. MSG_NOSIGNAL turns a
            // write to a process that has gone into an error; otherwise SIGPIPE would by default
            // end the whole program.
            const ssize_t n = ::send(socket, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // Reads one whole answer (header line and the bytes it announces) within the time left; a reason when
    // there is none.
    std::optional<QByteArray> receive(const QElapsedTimer& clock, int timeLimitMs, qint64 answerLimit, QString* reason)
    {
        QByteArray data;
        qint64 expected = -1;
        char buffer[65536];
        while (expected < 0 || data.size() < expected) {
            // The clock was started by decode before the worker was taken, so starting a process
            // uses up the same limit. A timeLimitMs of 0 or less means no limit, and poll then
            // waits without end.
            const int wait = timeLimitMs > 0 ? int(timeLimitMs - clock.elapsed()) : -1;
            if (timeLimitMs > 0 && wait <= 0) {
                *reason = QStringLiteral("it took longer than %1 ms").arg(timeLimitMs);
                return std::nullopt;
            }
            pollfd input{socket, POLLIN, 0};
            const int ready = ::poll(&input, 1, wait);
            if (ready < 0 && errno == EINTR)
                continue;
            // The time is up or nearly so; the check at the top of the loop decides and sets the
            // reason.
            if (ready == 0)
                continue;
            // Once the length is known, no more than the rest of this answer is read. Surplus
            // bytes stay in the socket, where isIdleAndAlive finds them, and the worker is not
            // used again.
            const size_t room = expected < 0 ? sizeof buffer : size_t(std::min<qint64>(sizeof buffer, expected - data.size()));
            const ssize_t n = ready < 0 ? -1 : ::recv(socket, buffer, room, 0);
            if (n < 0 && errno == EINTR)
                continue;
            // 0 means that the other end was closed, less than 0 that reading failed.
            if (n <= 0) {
                *reason = endReason();
                return std::nullopt;
            }
            data.append(buffer, n);
            if (expected < 0) {
                const qsizetype end = data.indexOf('\n');
                // Without a newline within this many bytes it is no header; giving up here keeps
                // data from growing without bound.
                if (end < 0 && data.size() > PictureDecoder::MaximumLineLength) {
                    *reason = QStringLiteral("its answer does not read");
                    return std::nullopt;
                }
                if (end < 0)
                    continue;
                const std::optional<PictureDecoder::AnswerHeader> header = PictureDecoder::parseAnswerHeader(data.left(end));
                if (!header) {
                    *reason = QStringLiteral("its answer does not read");
                    return std::nullopt;
                }
                // Refused on the announced length, before the body is collected in memory.
                if (header->length > answerLimit) {
                    *reason = QStringLiteral("it wrote too much");
                    return std::nullopt;
                }
                // For "ok 0 128 96 5000" the newline is at index 16, so the whole answer has 16 +
                // 1 + 5000 = 5017 bytes.
                expected = end + 1 + header->length;
                if (data.size() > expected) {
                    *reason = QStringLiteral("its answer does not read");
                    return std::nullopt;
                }
            }
        }
        return data;
    }
};

PictureDecoderProcess::PictureDecoderProcess() = default;

// Ends the idle workers only; one in use is owned by the decode call that took it.
PictureDecoderProcess::~PictureDecoderProcess() { endIdleProcesses(); }

QString PictureDecoderProcess::decoderPath()
{
    {
        std::lock_guard lock(pathMutex());
        if (pathStorage())
            return *pathStorage();
    }
    // Returns before the static below is set up, so that a call made too early does not fix an
    // empty path for good.
    if (!QCoreApplication::instance())
        return QString();
    // Looked up once: the program's folder does not change, and the workers ask from many threads.
    static const QString beside = [] {
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvale-render"));
        return QFileInfo(path).isExecutable() ? path : QString();
    }();
    return beside;
}

void PictureDecoderProcess::setDecoderPath(const QString& path)
{
    std::lock_guard lock(pathMutex());
    pathStorage() = path;
}

void PictureDecoderProcess::endIdleProcesses()
{
    std::vector<std::unique_ptr<Worker>> idle;
    {
        std::lock_guard lock(m_mutex);
        // The workers are moved out under the lock and destroyed after it, because each destructor
        // kills a process and waits for it.
        idle.swap(m_idle);
    }
    idle.clear();
}

QList<qint64> PictureDecoderProcess::idleProcessIds() const
{
    std::lock_guard lock(m_mutex);
    QList<qint64> ids;
    for (const std::unique_ptr<Worker>& worker : m_idle)
        ids << qint64(worker->pid);
    return ids;
}

std::unique_ptr<PictureDecoderProcess::Worker> PictureDecoderProcess::takeWorker(const QString& program)
{
    std::vector<std::unique_ptr<Worker>> stale;
    std::unique_ptr<Worker> worker;
    {
        std::lock_guard lock(m_mutex);
        // Takes the worker kept last, the one with the shortest idle time, and goes on to older
        // ones only while those tried are unfit.
        while (!m_idle.empty() && !worker) {
            std::unique_ptr<Worker> last = std::move(m_idle.back());
            m_idle.pop_back();
            // One idle for long may be ending by itself, and one that has gone is gone: neither is asked.
            if (last->idle.elapsed() < IdleReuseLimitMs && last->isIdleAndAlive())
                worker = std::move(last);
            else
                stale.push_back(std::move(last));
        }
    }
    // Stopping the unfit workers and starting a new one both happen outside the lock, so other
    // threads are not held up. The result is null when no process could be started.
    stale.clear();
    return worker ? std::move(worker) : Worker::start(program);
}

void PictureDecoderProcess::keepWorker(std::unique_ptr<Worker> worker)
{
    // The idle time counts from here; takeWorker compares it with IdleReuseLimitMs.
    worker->idle.start();
    std::lock_guard lock(m_mutex);
    // When the list is full, the worker stays in the parameter, and its destructor ends the
    // process after the lock has been released.
    if (int(m_idle.size()) < MaximumIdleProcesses)
        m_idle.push_back(std::move(worker));
}

std::optional<PictureDecoderProcess::Answer> PictureDecoderProcess::decode(const PictureDecoder::Request& request,
                                                                           int timeLimitMs, qint64 answerLimit,
                                                                           Picture picture)
{
    const QString program = decoderPath();
    if (program.isEmpty())
        return decodeHere(request, picture);
    QElapsedTimer clock;
    clock.start();
    const QByteArray message = PictureDecoder::encodeRequest(request);
    std::unique_ptr<Worker> worker = takeWorker(program);
    // A kept process that went away meanwhile is replaced once.
    if (worker && !worker->send(message)) {
        worker = Worker::start(program);
        if (worker && !worker->send(message))
            worker.reset();
    }
    if (!worker) {
        logFailure(request.path, QStringLiteral("it did not start"));
        return std::nullopt;
    }
    QString reason;
    const std::optional<QByteArray> data = worker->receive(clock, timeLimitMs, answerLimit, &reason);
    // Either step may fail, and the one that does has set reason.
    std::optional<Answer> answer = data ? readAnswer(request, *data, answerLimit, picture, &reason) : std::nullopt;
    if (!answer) {
        // Whatever it was doing, it is not asked again.
        worker->stop();
        logFailure(request.path, reason);
        return std::nullopt;
    }
    // Reached only after a whole answer that passed the check, so the next request starts with
    // nothing left over from this one.
    keepWorker(std::move(worker));
    logAnswer(request, *answer);
    return answer;
}

std::optional<PictureDecoderProcess::Answer> PictureDecoderProcess::decodeOnce(const PictureDecoder::Request& request,
                                                                               int timeLimitMs, qint64 answerLimit,
                                                                               Picture picture)
{
    const QString program = decoderPath();
    if (program.isEmpty())
        return decodeHere(request, picture);
    // A fresh process gets the request as arguments instead of a line on its input, and its output
    // has the same form as a worker's answer.
    ChildProcess process(program);
    process.setArguments({QStringLiteral("--kind"), PictureDecoder::nameOfKind(request.kind), QStringLiteral("--size"),
                          QString::number(request.size), QStringLiteral("--pages"),
                          QStringLiteral("%1-%2").arg(request.firstPage).arg(request.lastPage),
                          QStringLiteral("--max-pixels"), QString::number(request.maximumPixels)});
    process.setFileArguments({request.path});
    process.setTimeLimit(timeLimitMs);
    // The header line comes on top of the answer itself, so it gets room of its own.
    process.setOutputLimit(answerLimit + PictureDecoder::MaximumLineLength);
    const ChildProcessResult result = process.run();
    if (!result.succeeded()) {
        // The first condition that holds gives the reason, so the exit status is named only when
        // none of the others applies.
        const QString reason = !result.started          ? QStringLiteral("it did not start")
                             : result.timedOut          ? QStringLiteral("it took longer than %1 ms").arg(timeLimitMs)
                             : result.crashed           ? QStringLiteral("it crashed")
                             : result.outputTruncated   ? QStringLiteral("it wrote too much")
                                                        : QStringLiteral("it exited with status %1").arg(result.exitCode);
        logFailure(request.path, reason);
        return std::nullopt;
    }
    QString reason;
    // A process that ended well can still have written a bad answer, so its output passes the same
    // check as a worker's.
    std::optional<Answer> answer = readAnswer(request, result.standardOutput, answerLimit, picture, &reason);
    if (!answer)
        logFailure(request.path, reason);
    else
        logAnswer(request, *answer);
    return answer;
}

} // namespace platform
