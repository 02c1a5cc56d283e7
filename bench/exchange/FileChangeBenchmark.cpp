// The watched library folders, against the same library and the same work without the watch in the same run:
//
// - BM_WatchStart: a library of 10,000 items across 500 folders (built once, outside the timing) opened
//   alone, and opened with the file-change manager taking it up until its first snapshot is recorded and
//   the watch runs. Reports both times, their difference (watch_start_s, the goal: under 1 s) and the time
//   until every directory's first scan against that snapshot has also run (settled_s).
// - BM_DroppedFiles: 1,000 small files copied at once into one folder of the running watched library,
//   until all 1,000 are items, against the file import job alone (the watch suspended) importing the same
//   files into another folder. Reports both times, their ratio (the goal: at most 1.5) and how many
//   automatic import groups and directory scans the drop took (one batch: one group), and when the first
//   of those scans had delivered (first_scan_s: the watch gathers changes for a second before it scans).
//
// Runs in a throwaway home, data and settings folder of its own.
//
//   build/bench/exchange/bench_file_changes [--benchmark_filter=...]
//
// CORVALE_BENCH_TRACE=1 names each state the benchmark waits for as it starts waiting (for a run that hangs).

#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVAlertPresenter.h"
#include "model/CVFolder.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVRootFolder.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "shell/CVFileChangeManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> home;
QString libraryPath;

constexpr int WatchedFolders = 500;
constexpr int WatchedItems = 10000;
constexpr int DroppedFiles = 1000;

class QuietPresenter : public CVAlertPresenter {
public:
    int runModalAlert(const Alert&) override { return 1001; }
    void presentError(const platform::Error&) override {}
};

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

CVLibraryManager& libraries() { return CVLibraryManager::sharedManager(); }

// Turns the main loop (the watch's events and timers come through it, the background work's results too)
// until condition holds. A benchmark that cannot reach its state says so and stops the process rather
// than report a time for work that did not happen.
void require(const std::function<bool()>& condition, const char* what)
{
    if (qEnvironmentVariableIsSet("CORVALE_BENCH_TRACE"))
        std::fprintf(stderr, "bench_file_changes: waiting for %s\n", what);
    QDeadlineTimer deadline(300000);
    // The loop sleeps until something happens; the timer bounds the sleep for a state that changes on
    // another thread without a word to the main thread.
    QTimer wake;
    wake.start(20);
    while (!condition()) {
        if (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            continue;
        }
        std::fprintf(stderr, "bench_file_changes: gave up waiting for %s\n", what);
        std::exit(1);
    }
}

CVFileChangeManager* watcher()
{
    CVFileChangeManager* manager = CVFileChangeManager::sharedManager();
    require([&] { return manager->isWatching() && !manager->isBusy(); }, "the watch to start");
    return manager;
}

CVFolder* makeFolder(const QString& name)
{
    auto* folder = dynamic_cast<CVFolder*>(libraries().managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    folder->setName(name);
    libraries().library()->rootFolder()->addFoldersObject(folder);
    QDir().mkpath(folder->absoluteFilename());
    return folder;
}

int liveItemCount(CVFolder* folder)
{
    int count = 0;
    for (CVItem* item : folder->items())
        count += item->isDeleted() ? 0 : 1;
    return count;
}

int automaticImportGroupCount()
{
    int count = 0;
    for (CVImportGroup* group : libraries().library()->recentImportsGroup()->importGroups())
        count += group->dataType() == CVFileChangeManager::CVFileChangeAutomaticImportDataType ? 1 : 0;
    return count;
}

// Waits until the watch has taken in what is on disk: a change in folder's directory was scanned and no
// other scan is pending. The marker is hidden, so it becomes no item.
void settle(CVFileChangeManager* manager, CVFolder* folder)
{
    const quint64 before = manager->completedScanCount();
    QFile marker(folder->absoluteFilename() + QStringLiteral("/.settle"));
    marker.open(QIODevice::WriteOnly);
    marker.write(QByteArray::number(before));
    marker.close();
    require([&] { return manager->isWatching() && manager->completedScanCount() > before && !manager->isBusy(); },
            "the watch to settle");
}

// The library of the watch-start benchmark: its folders and items as the program files them, the files in
// the folders' directories.
void buildWatchedLibrary()
{
    platform::ManagedObjectContext* context = libraries().managedObjectContext();
    const QByteArray contents(512, 'w');
    QList<CVItem*> items;
    for (int f = 0; f < WatchedFolders; ++f) {
        CVFolder* folder = makeFolder(QStringLiteral("Folder %1").arg(f));
        const QString directory = folder->absoluteFilename();
        for (int i = 0; i < WatchedItems / WatchedFolders; ++i) {
            const QString name = QStringLiteral("item%1.bin").arg(items.size());
            QFile file(directory + QLatin1Char('/') + name);
            file.open(QIODevice::WriteOnly);
            file.write(contents);
            file.close();
            CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, name, context);
            folder->addItemsObject(item);
            items << item;
        }
    }
    context->obtainPermanentIDsForObjects(QList<platform::ManagedObject*>(items.cbegin(), items.cend()));
    libraries().library()->libraryGroup()->addItems(items);
    if (!libraries().saveLibrary()) {
        std::fprintf(stderr, "bench_file_changes: the library could not be saved\n");
        std::exit(1);
    }
}

void openLibrary()
{
    if (!libraries().loadLibraryAtPath(libraryPath)) {
        std::fprintf(stderr, "bench_file_changes: the library could not be opened\n");
        std::exit(1);
    }
}

// Closes the library with the watch's saved state gone, so that the next take-up needs a first snapshot.
void closeUnwatched(CVFileChangeManager* manager)
{
    const QString changes = libraries().libraryFileChangeFolderPath();
    manager->libraryWillClose();
    libraries().saveAndCloseLibrary();
    QDir(changes).removeRecursively();
}

void BM_WatchStart(benchmark::State& state)
{
    static const bool built = [] {
        buildWatchedLibrary();
        return true;
    }();
    (void)built;
    CVFileChangeManager* manager = watcher();
    for (auto _ : state) {
        // Once unmeasured, so that both measured opens find the same caches.
        closeUnwatched(manager);
        openLibrary();
        closeUnwatched(manager);

        auto start = std::chrono::steady_clock::now();
        openLibrary();
        const double openSeconds = seconds(start);
        closeUnwatched(manager);

        const quint64 snapshots = manager->completedSnapshotCount();
        start = std::chrono::steady_clock::now();
        openLibrary();
        manager->activeLibraryDidSwitch();
        require([&] { return manager->completedSnapshotCount() > snapshots && manager->isWatching(); }, "the first snapshot");
        const double watchedSeconds = seconds(start);
        require([&] { return !manager->isBusy(); }, "the first scans");
        const double settledSeconds = seconds(start);

        state.SetIterationTime(watchedSeconds);
        state.counters["open_s"] = openSeconds;
        state.counters["open_watch_s"] = watchedSeconds;
        state.counters["watch_start_s"] = watchedSeconds - openSeconds;
        state.counters["settled_s"] = settledSeconds;
        state.counters["directories"] = double(manager->pathsToWatch().size());
        state.counters["items"] = double(libraries().library()->libraryGroup()->items().size());
    }
}

void BM_DroppedFiles(benchmark::State& state)
{
    static const QStringList sources = [] {
        QStringList files;
        const QString folder = home->filePath(QStringLiteral("dropped"));
        QDir().mkpath(folder);
        const QByteArray contents(4096, 'd');
        for (int i = 0; i < DroppedFiles; ++i) {
            const QString path = folder + QStringLiteral("/dropped%1.txt").arg(i);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(contents);
            files << path;
        }
        return files;
    }();
    CVFileChangeManager* manager = watcher();
    static int round = 0;
    for (auto _ : state) {
        ++round;
        // The import job alone: the watch suspended, as bulk importers do.
        CVFolder* imported = makeFolder(QStringLiteral("Imported %1").arg(round));
        libraries().saveLibrary();
        manager->suspendFileChangeChecks();
        auto job = CVFileImportJob::importJobForFiles(sources, imported, CVFileImportJob::Copy);
        auto start = std::chrono::steady_clock::now();
        CVFileCopyManager::sharedManager().addJob(job);
        require([&] { return job->isFinished(); }, "the import job");
        const double jobSeconds = seconds(start);
        manager->unsuspendFileChangeChecks();

        CVFolder* dropFolder = makeFolder(QStringLiteral("Dropped %1").arg(round));
        libraries().saveLibrary();
        settle(manager, dropFolder);
        const int groupsBefore = automaticImportGroupCount();
        const quint64 scansBefore = manager->completedScanCount();
        const QString target = dropFolder->absoluteFilename();
        start = std::chrono::steady_clock::now();
        for (const QString& source : sources)
            QFile::copy(source, target + QLatin1Char('/') + QFileInfo(source).fileName());
        const double copySeconds = seconds(start);
        // When the first scan after the copy's start has delivered: the wait before it is the watch's batching.
        double firstScanSeconds = 0;
        require(
            [&] {
                if (firstScanSeconds == 0 && manager->completedScanCount() > scansBefore)
                    firstScanSeconds = seconds(start);
                return liveItemCount(dropFolder) >= DroppedFiles;
            },
            "the dropped files' items");
        const double dropSeconds = seconds(start);
        const quint64 scans = manager->completedScanCount() - scansBefore;
        settle(manager, dropFolder);

        state.SetIterationTime(dropSeconds);
        state.counters["drop_s"] = dropSeconds;
        state.counters["copy_s"] = copySeconds;
        state.counters["first_scan_s"] = firstScanSeconds;
        state.counters["job_s"] = jobSeconds;
        state.counters["drop_over_job"] = dropSeconds / jobSeconds;
        state.counters["import_groups"] = double(automaticImportGroupCount() - groupsBefore);
        state.counters["scans"] = double(scans);
        state.counters["items"] = double(liveItemCount(dropFolder));
        state.counters["job_items"] = double(job->importedItems().size());
    }
}

} // namespace

BENCHMARK(BM_WatchStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DroppedFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    home = std::make_unique<QTemporaryDir>();
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home->filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QuietPresenter presenter;
    libraries().setAlertPresenter(&presenter);
    platform::UserDefaults::standardUserDefaults().setBool(true, CVFileChangeManager::AutoImportFilesKey);
    libraryPath = home->filePath(QStringLiteral("Watched/Watched.cvlibrary"));
    openLibrary();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CVFileCopyManager::sharedManager().cancelAllJobs();
    CVFileChangeManager::sharedManager()->activeLibraryWillSwitch();
    libraries().saveAndCloseLibrary();
    libraries().setAlertPresenter(nullptr);
    return 0;
}
