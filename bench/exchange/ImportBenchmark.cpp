// Importing a folder of 10,000 small files, and 20 files of 50 MB, into a library by the file import job,
// against `cp -r` of the same tree onto the same disk in the same run. Each benchmark reports both times
// (the import's also without the closing sync, job_s, and the CPU time all its threads took, job_cpu_s), their ratio (import time over cp time), the files
// a second of each and the process's peak resident memory.
//
// Runs in a throwaway home, data and settings folder of its own.
//
//   build/bench/exchange/bench_exchange [--benchmark_filter=...]
//
// CORVALE_BENCH_FILES=<n> gives the two small-file benchmarks n files instead of 10,000 (for profiling).

#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVAlertPresenter.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <sys/resource.h>

namespace {

std::unique_ptr<QTemporaryDir> home;

class QuietPresenter : public CVAlertPresenter {
public:
    int runModalAlert(const Alert&) override { return 1001; }
    void presentError(const platform::Error&) override {}
};

int smallFileCount()
{
    const int count = qEnvironmentVariableIntValue("CORVALE_BENCH_FILES");
    return count > 0 ? count : 10000;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of every thread of the process so far, user and system.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QString makeTree(const QString& name, int files, qint64 size, int perFolder,
                 const QString& extension = QStringLiteral("bin"))
{
    const QString root = home->filePath(name);
    const QByteArray block(qMin<qint64>(size, 1 << 20), 'b');
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/part%1").arg(i / perFolder);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/file%1.%2").arg(i).arg(extension));
        file.open(QIODevice::WriteOnly);
        for (qint64 written = 0; written < size; written += block.size())
            file.write(block.constData(), qMin<qint64>(block.size(), size - written));
    }
    QProcess::execute(QStringLiteral("sync"), {});
    return root;
}

void compare(benchmark::State& state, const QString& tree, int files)
{
    for (auto _ : state) {
        const QString target = home->filePath(QStringLiteral("cp-copy"));
        auto start = std::chrono::steady_clock::now();
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), tree, target});
        QProcess::execute(QStringLiteral("sync"), {});
        const double cpSeconds = seconds(start);
        QDir(target).removeRecursively();

        CVLibraryManager& manager = CVLibraryManager::sharedManager();
        auto job = CVFileImportJob::importJobForFiles({tree}, manager.library()->libraryGroup(), CVFileImportJob::Copy);
        start = std::chrono::steady_clock::now();
        const double cpuBefore = processCpuSeconds();
        CVFileCopyManager::sharedManager().addJob(job);
        platform::MainThread::waitUntil([&] { return job->isFinished(); });
        const double jobSeconds = seconds(start);
        state.counters["job_cpu_s"] = processCpuSeconds() - cpuBefore;
        QProcess::execute(QStringLiteral("sync"), {});
        const double importSeconds = seconds(start);
        state.counters["job_s"] = jobSeconds;
        state.SetIterationTime(importSeconds);
        state.counters["cp_s"] = cpSeconds;
        state.counters["import_s"] = importSeconds;
        state.counters["import_over_cp"] = importSeconds / cpSeconds;
        state.counters["throughput_vs_cp"] = cpSeconds / importSeconds;
        state.counters["files_per_s"] = files / importSeconds;
        state.counters["cp_files_per_s"] = files / cpSeconds;
        state.counters["peak_MB"] = peakMegabytes();
        state.counters["items"] = double(job->importedItems().size());
    }
}

void BM_ImportSmallFiles(benchmark::State& state)
{
    static const QString tree = makeTree(QStringLiteral("small"), smallFileCount(), 4096, 500);
    compare(state, tree, smallFileCount());
}

// The same number of files under a name that tells their type: no file's contents are read to type it,
// which shows the import's own cost apart from the content look-ups of the benchmark above.
void BM_ImportSmallTextFiles(benchmark::State& state)
{
    static const QString tree = makeTree(QStringLiteral("small-text"), smallFileCount(), 4096, 500, QStringLiteral("txt"));
    compare(state, tree, smallFileCount());
}

void BM_ImportLargeFiles(benchmark::State& state)
{
    static const QString tree = makeTree(QStringLiteral("large"), 20, 50LL << 20, 20);
    compare(state, tree, 20);
    QDir(tree).removeRecursively();
}

} // namespace

BENCHMARK(BM_ImportSmallFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSmallTextFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportLargeFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    home = std::make_unique<QTemporaryDir>();
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home->filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
    QCoreApplication application(argc, argv);
    QuietPresenter presenter;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    manager.setAlertPresenter(&presenter);
    if (!manager.loadLibraryAtPath(home->filePath(QStringLiteral("Bench/Bench.cvlibrary"))))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    manager.saveAndCloseLibrary();
    manager.setAlertPresenter(nullptr);
    return 0;
}
