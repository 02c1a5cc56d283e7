// The real program started on a library of 100,000 items with their files on disk, timed from the start
// of its process to its window shown and to the items list drawn with the library's rows, with its peak
// resident memory then and once its start-up work has ended (no more than a tenth of a core for three
// seconds: "busy until"). Each start runs in a throwaway home of its own under the offscreen platform, with
// a probe loaded into the unchanged program that reports the paint events (corvale_open_probe). The raw
// baseline, in the same run and in a fresh process of its own just before each start, reads every column
// of every item row of the same store into memory (its time and the peak memory the read added).
// CORVALE_BENCH_BUSY_LIMIT=<s> bounds the wait for the start-up work to end (120 s by default).
//
// BM_FirstOpen starts the program on a fresh copy of the library no program has opened; BM_Reopen starts it
// again on that copy with the same home, as a user opening the program the next day. Counters: shown_s,
// drawn_s, drawn_MB, busy_s, peak_MB, raw_s, raw_MB, ratio (drawn_s over raw_s), memory_ratio (peak_MB
// over raw_MB).
//
//   build/bench/shell/bench_open [--benchmark_filter=...]
//
// CORVALE_BENCH_ITEMS=<n> gives a library of n items (made once by corvale_make_large_library and kept
// beside this program); CORVALE_BENCH_LIBRARY=<folder> uses a library folder made by
// scripts/make-large-library.sh instead (it is copied, never changed). CORVALE_BENCH_PROGRAM=<path> starts
// another build of the program, and CORVALE_BENCH_COMPARE_PROGRAM=<path> starts a second build after each
// start of the first, reported as compare_* counters (before and after, in turn, in the same run).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString selfPath;

int itemCount()
{
    const int count = qEnvironmentVariableIntValue("CORVALE_BENCH_ITEMS");
    return count > 0 ? count : 100000;
}

QString programPath()
{
    const QString path = qEnvironmentVariable("CORVALE_BENCH_PROGRAM");
    return path.isEmpty() ? QStringLiteral(CORVALE_PROGRAM) : path;
}

double nowSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

long statusKilobytes(const std::string& file, const char* field)
{
    std::ifstream status(file);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    }
    return 0;
}

// CPU seconds the process has used so far, all threads, user and system.
double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = content.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    size_t start = close + 2;
    while (start < content.size()) {
        const size_t end = content.find(' ', start);
        fields.push_back(content.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    if (fields.size() < 13)
        return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

void fail(const char* message)
{
    std::fprintf(stderr, "bench_open: %s\n", message);
    std::exit(1);
}

// The library folder no program has opened, made once.
QString pristineLibrary()
{
    const QString given = qEnvironmentVariable("CORVALE_BENCH_LIBRARY");
    if (!given.isEmpty())
        return QDir::cleanPath(given);
    const QString folder = QFileInfo(selfPath).absolutePath() + QStringLiteral("/large-library-%1").arg(itemCount());
    if (QFileInfo::exists(folder + QStringLiteral("/.complete")))
        return folder;
    QDir(folder).removeRecursively();
    QTemporaryDir makerHome;
    QProcess maker;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), makerHome.path());
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.remove(QString::fromLatin1(variable));
    maker.setProcessEnvironment(environment);
    maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    maker.start(QStringLiteral(CORVALE_MAKE_LARGE_LIBRARY), {folder, QString::number(itemCount())});
    if (!maker.waitForFinished(-1) || maker.exitStatus() != QProcess::NormalExit || maker.exitCode() != 0)
        fail("the large library could not be made");
    QFile(folder + QStringLiteral("/.complete")).open(QIODevice::WriteOnly);
    return folder;
}

QString storeFileIn(const QString& folder)
{
    const QStringList stores = QDir(folder).entryList({QStringLiteral("*.cvlibrary")}, QDir::Files);
    if (stores.isEmpty())
        fail("no store file in the library folder");
    return folder + QLatin1Char('/') + stores.first();
}

struct RawRead {
    double seconds = 0;
    double megabytes = 0;
};

// In a process of its own (this program again, --raw-read): every column of every item row read and kept.
RawRead rawRead(const QString& storePath)
{
    QProcess reader;
    reader.start(selfPath, {QStringLiteral("--raw-read"), storePath});
    if (!reader.waitForFinished(-1) || reader.exitCode() != 0)
        fail("the raw read failed");
    const QList<QByteArray> parts = reader.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2)
        fail("the raw read gave no figures");
    return {parts[0].toDouble(), parts[1].toDouble()};
}

int rawReadMain(const char* storePath)
{
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKilobytes("/proc/self/status", "VmRSS:");
    const double start = nowSeconds();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(storePath, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM Z_Item", -1, &rows, nullptr) != SQLITE_OK)
        return 1;
    const int columns = sqlite3_column_count(rows);
    std::vector<std::vector<QVariant>> items;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        std::vector<QVariant> values(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(rows, c)) {
            case SQLITE_INTEGER: values[size_t(c)] = QVariant::fromValue<qint64>(sqlite3_column_int64(rows, c)); break;
            case SQLITE_FLOAT: values[size_t(c)] = sqlite3_column_double(rows, c); break;
            case SQLITE_TEXT:
                values[size_t(c)] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, c)),
                                                      sqlite3_column_bytes(rows, c));
                break;
            case SQLITE_BLOB:
                values[size_t(c)] = QByteArray(static_cast<const char*>(sqlite3_column_blob(rows, c)), sqlite3_column_bytes(rows, c));
                break;
            default: break;
            }
        }
        items.push_back(std::move(values));
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    const double elapsed = nowSeconds() - start;
    const long peak = statusKilobytes("/proc/self/status", "VmHWM:");
    std::printf("%.6f %.3f\n", elapsed, double(peak - before) / 1024.0);
    return items.empty() ? 1 : 0;
}

struct Start {
    double shown = 0;
    double drawn = 0;
    double drawnMegabytes = 0;
    double busyUntil = 0;
    double peakMegabytes = 0;
};

void makeHome(const QString& home)
{
    for (const char* folder : {".config", ".local/share", ".local/state", ".cache", "run"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(folder));
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Starts program on the store with home as its home, waits for the list drawn and for its start-up work
// to end, then has it quit as at the session's end.
Start startProgram(const QString& program, const QString& storePath, const QString& home)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        fail("no pipe");
    const QByteArray programFile = QFile::encodeName(program);
    const QByteArray storeFile = QFile::encodeName(storePath);
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin",
        "HOME=" + home.toStdString(),
        "XDG_CONFIG_HOME=" + home.toStdString() + "/.config",
        "XDG_DATA_HOME=" + home.toStdString() + "/.local/share",
        "XDG_STATE_HOME=" + home.toStdString() + "/.local/state",
        "XDG_CACHE_HOME=" + home.toStdString() + "/.cache",
        "XDG_RUNTIME_DIR=" + home.toStdString() + "/run",
        "LANG=C.UTF-8",
        "QT_QPA_PLATFORM=offscreen",
        std::string("LD_PRELOAD=") + CORVALE_OPEN_PROBE,
        "CORVALE_PROBE_FD=" + std::to_string(report[1]),
        "CORVALE_PROBE_ROWS=" + std::to_string(itemCount()),
    };
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const double launched = nowSeconds();
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork failed");
    if (pid == 0) {
        fcntl(report[1], F_SETFD, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        char* argv[] = {const_cast<char*>(programFile.constData()), const_cast<char*>(storeFile.constData()), nullptr};
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(report[1]);

    Start start;
    std::string pending;
    const double deadline = launched + 300;
    while (start.drawn == 0) {
        pollfd fd{report[0], POLLIN, 0};
        const int left = int((deadline - nowSeconds()) * 1000);
        if (left <= 0 || poll(&fd, 1, left) <= 0)
            break;
        char buffer[256];
        const ssize_t got = read(report[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, size_t(got));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            char what[16] = {};
            long long nanoseconds = 0;
            long kilobytes = 0;
            if (std::sscanf(pending.substr(0, end).c_str(), "%15s %lld %ld", what, &nanoseconds, &kilobytes) == 3) {
                const double at = double(nanoseconds) / 1e9 - launched;
                if (std::strcmp(what, "shown") == 0)
                    start.shown = at;
                else if (std::strcmp(what, "drawn") == 0) {
                    start.drawn = at;
                    start.drawnMegabytes = double(kilobytes) / 1024.0;
                }
            }
            pending.erase(0, end + 1);
        }
    }
    close(report[0]);
    if (start.drawn == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        fail("the program did not draw the list");
    }
    // Busy until no 200 ms step has used more than a tenth of a core for three seconds, waited for
    // CORVALE_BENCH_BUSY_LIMIT seconds from the start at most (default 120; busy_s then says the limit).
    const int busyLimit = qEnvironmentVariableIntValue("CORVALE_BENCH_BUSY_LIMIT");
    const double busyDeadline = launched + (busyLimit > 0 ? busyLimit : 120);
    double lastCpu = cpuSeconds(pid);
    double lastBusy = nowSeconds();
    while (nowSeconds() - lastBusy < 3 && nowSeconds() < busyDeadline) {
        usleep(200000);
        const double cpu = cpuSeconds(pid);
        if (cpu - lastCpu > 0.02)
            lastBusy = nowSeconds();
        lastCpu = cpu;
    }
    start.busyUntil = nowSeconds() >= busyDeadline ? busyDeadline - launched : std::max(start.drawn, lastBusy - launched);
    start.peakMegabytes = double(statusKilobytes("/proc/" + std::to_string(pid) + "/status", "VmHWM:")) / 1024.0;
    kill(pid, SIGTERM);
    for (int waited = 0; waited < 300; ++waited) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return start;
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return start;
}

void report(benchmark::State& state, const char* prefix, const Start& start, const RawRead& raw)
{
    const std::string p(prefix);
    state.counters[p + "shown_s"] = start.shown;
    state.counters[p + "drawn_s"] = start.drawn;
    state.counters[p + "drawn_MB"] = start.drawnMegabytes;
    state.counters[p + "busy_s"] = start.busyUntil;
    state.counters[p + "peak_MB"] = start.peakMegabytes;
    state.counters[p + "ratio"] = raw.seconds > 0 ? start.drawn / raw.seconds : 0;
    state.counters[p + "memory_ratio"] = raw.megabytes > 0 ? start.peakMegabytes / raw.megabytes : 0;
}

void copyLibrary(const QString& from, const QString& to)
{
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    if (!copy.waitForFinished(-1) || copy.exitCode() != 0)
        fail("the library could not be copied");
    QFile::remove(to + QStringLiteral("/.complete"));
}

// first: each start on a fresh copy; otherwise a start on a copy opened once before, with the same home.
void runOpen(benchmark::State& state, bool first)
{
    const QString pristine = pristineLibrary();
    const QString compare = qEnvironmentVariable("CORVALE_BENCH_COMPARE_PROGRAM");
    for (auto _ : state) {
        QTemporaryDir scratch;
        struct Side {
            QString program;
            QString library;
            QString home;
        };
        std::vector<Side> sides = {{programPath(), scratch.filePath(QStringLiteral("Library")), scratch.filePath(QStringLiteral("home"))}};
        if (!compare.isEmpty())
            sides.push_back({compare, scratch.filePath(QStringLiteral("CompareLibrary")), scratch.filePath(QStringLiteral("comparehome"))});
        for (const Side& side : sides) {
            copyLibrary(pristine, side.library);
            makeHome(side.home);
            if (!first)
                startProgram(side.program, storeFileIn(side.library), side.home);
        }
        const RawRead raw = rawRead(storeFileIn(sides.front().library));
        const Start ours = startProgram(sides.front().program, storeFileIn(sides.front().library), sides.front().home);
        report(state, "", ours, raw);
        state.SetIterationTime(ours.drawn);
        state.counters["raw_s"] = raw.seconds;
        state.counters["raw_MB"] = raw.megabytes;
        if (sides.size() > 1) {
            const RawRead compareRaw = rawRead(storeFileIn(sides.back().library));
            report(state, "compare_", startProgram(sides.back().program, storeFileIn(sides.back().library), sides.back().home), compareRaw);
        }
        state.counters["items"] = itemCount();
    }
}

void BM_FirstOpen(benchmark::State& state)
{
    runOpen(state, true);
}

void BM_Reopen(benchmark::State& state)
{
    runOpen(state, false);
}

} // namespace

BENCHMARK(BM_FirstOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reopen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--raw-read") == 0)
        return rawReadMain(argv[2]);
    QCoreApplication application(argc, argv);
    selfPath = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
