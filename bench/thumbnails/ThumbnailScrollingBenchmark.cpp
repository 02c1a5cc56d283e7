// The thumbnails table on a library of 100,000 pictures, with item thumbnails on and the library's
// thumbnail cache in place: at each step the table scrolls by a flick and draws the rows now on screen (its
// controller fills each row's cell from the item's icon, which asks the cache for the rows on screen and a
// margin), then the event loop delivers what the cache's workers finished. The raw baseline, in the same
// run, is the kit's table of 100,000 plain text rows of the same height scrolled and drawn the same way.
// Both report the longest main-thread step (goal: under 50 ms) and the mean step (goal: within 2x), and
// the main thread's own processor time per step, which a busy machine does not stretch.
//
// A cold cache: 1,000 mixed pictures (PNG, JPEG, BMP, PPM) get their thumbnails through the cache
// (rendered five at a time and stored); the baseline, in the same run, is the desktop's own thumbnailer
// (gdk-pixbuf-thumbnailer) run directly on the same files, five at a time. Both report files per second
// (goal: the cache at 0.8x or better). The cache's pictures are decoded by corvale-render, as in the program.
//
// A warm screen: the table scrolled back to rows whose thumbnails are cached and drawn (goal: under 50 ms).
//
//   build/bench/thumbnails/bench_thumbnails

#include "items/CVThumbnailsArrayController.h"
#include "items/CVThumbnailsTableHeaderView.h"
#include "items/CVThumbnailsTableView.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/PictureDecoderProcess.h"
#include "shell/CVThumbnailsManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/table/TableViewDataSource.h"
#include "platform/ui/window/Window.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QTemporaryDir>
#include <QProcess>
#include <QUrl>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

constexpr qsizetype ScrollStep = 45; // rows per step: a quick flick
constexpr int ImageCount = 50;
constexpr int ColdFileCount = 1000;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString imagePath(qsizetype row) { return folder().filePath(QStringLiteral("Photo %1.jpg").arg(row % ImageCount)); }

const char* const ColdFormats[] = {"png", "jpg", "bmp", "ppm"};

QString coldPath(int index)
{
    return folder().filePath(QStringLiteral("Cold/Picture %1.%2").arg(index).arg(QLatin1String(ColdFormats[index % 4])));
}

void writeFixtures()
{
    QImage photo(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    for (int index = 0; index < ImageCount; ++index)
        QImageWriter(folder().filePath(QStringLiteral("Photo %1.jpg").arg(index)), "jpeg").write(photo);
    // The cold set: pictures of 800 x 600 in four formats, each file its own.
    QDir().mkpath(folder().filePath(QStringLiteral("Cold")));
    QImage picture = photo.copy(0, 0, 800, 600);
    for (int index = 0; index < ColdFileCount; ++index) {
        picture.setPixel(index % 800, 0, qRgb(index % 256, 0, 0));
        QImageWriter(coldPath(index)).write(picture);
    }
}

// -- The thumbnails table.

const int LibraryItemCount =
    qEnvironmentVariableIsSet("CORVALE_BENCH_ITEMS") ? qEnvironmentVariableIntValue("CORVALE_BENCH_ITEMS") : 100'000;
constexpr int TableSteps = 300;
constexpr double TableHeight = 800;

std::unique_ptr<QTemporaryDir> home;
CVItemGroup* everything = nullptr;

void makeLibrary()
{
    if (everything)
        return;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (!manager.loadLibraryAtPath(home->filePath(QStringLiteral("Libraries/Bench/Bench.cvlibrary"))))
        std::abort();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    // Every item a picture of its own name: hard links to the fixtures, so the files cost no space.
    const QString pictures = manager.libraryFolderPathForType(3);
    QDir().mkpath(pictures);
    QList<CVItem*> items;
    items.reserve(LibraryItemCount);
    for (int i = 0; i < LibraryItemCount; ++i) {
        const QString name = QStringLiteral("Photo %1.jpg").arg(i);
        if (::link(QFile::encodeName(imagePath(i)).constData(), QFile::encodeName(pictures + QLatin1Char('/') + name).constData()) != 0)
            std::abort();
        items.append(CVItem::itemWithItemType(3, name, context));
    }
    everything = dynamic_cast<CVItemGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    everything->setName(QStringLiteral("Everything"));
    manager.library()->addGroupsObject(everything);
    everything->addItems(items);
    context->processPendingChanges();
    manager.saveLibrary();
    // CORVALE_BENCH_THUMBNAILS=0 scrolls the same library with item thumbnails off (the items' own icons).
    const bool thumbnails = qEnvironmentVariable("CORVALE_BENCH_THUMBNAILS", QStringLiteral("1")) != QLatin1String("0");
    platform::UserDefaults::standardUserDefaults().setBool(thumbnails, CVThumbnailsManager::GenerateItemThumbnailsKey);
    CVThumbnailsManager::sharedManager()->activeLibraryDidSwitch();
    // The library's own work after the additions (its computed groups) ends before anything is measured:
    // five quiet fifths of a second in a row.
    for (int quiet = 0; quiet < 5;) {
        QElapsedTimer last;
        last.start();
        double longest = 0;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            longest = std::max(longest, last.nsecsElapsed() / 1e6);
            last.restart();
        });
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        poll.start(1);
        loop.exec();
        quiet = longest < 10 ? quiet + 1 : 0;
    }
}

struct StepTimes {
    double longest = 0;
    double total = 0;
    // The main thread's own processor time over the steps: what the machine's other work does not
    // lengthen (a shared machine stretches the steps' wall time, not this).
    double cpuTotal = 0;
    int count = 0;
};

double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Scrolls table by flicks from the top, drawing what is on screen at each step, and times each step.
StepTimes scrollAndDraw(platform::TableView* table, qsizetype rowCount)
{
    StepTimes steps;
    QScrollBar* bar = table->verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    const double rowHeight = table->rowHeight();
    for (int step = 0; step < TableSteps; ++step) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMilliseconds();
        const qsizetype first = std::min<qsizetype>(qsizetype(step) * ScrollStep * 7, rowCount - 1);
        bar->setValue(int(first * rowHeight));
        table->viewport()->repaint();
        QCoreApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        steps.longest = std::max(steps.longest, ms);
        steps.total += ms;
        steps.cpuTotal += threadCpuMilliseconds() - cpu;
        ++steps.count;
    }
    return steps;
}

void reportSteps(benchmark::State& state, const StepTimes& steps)
{
    state.counters["longest_main_thread_step_ms"] = steps.longest;
    state.counters["mean_step_ms"] = steps.count ? steps.total / steps.count : 0;
    state.counters["mean_step_cpu_ms"] = steps.count ? steps.cpuTotal / steps.count : 0;
}

void BM_ThumbnailsTableScrolling(benchmark::State& state)
{
    makeLibrary();
    platform::Window window(QRectF(0, 0, 360, TableHeight + 22));
    auto* header = new CVThumbnailsTableHeaderView(QRectF(0, 0, 360, 22), window.contentView());
    header->setGeometry(0, 0, 360, 22);
    auto* table = new CVThumbnailsTableView(window.contentView());
    table->setGeometry(0, 22, 360, int(TableHeight));
    CVThumbnailsArrayController controller;
    controller.awakeFromNib(table, header);
    window.show();
    controller.setContent(QVariant(CVItemsArrayController::itemsOfGroups({ everything })));
    while (controller.isArranging())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (controller.arrangedObjects().size() != LibraryItemCount)
        state.SkipWithError("not every item arranged");
    StepTimes steps;
    for (auto _ : state) {
        const StepTimes run = scrollAndDraw(table, controller.arrangedObjects().size());
        steps.longest = std::max(steps.longest, run.longest);
        steps.total += run.total;
        steps.cpuTotal += run.cpuTotal;
        steps.count += run.count;
        CVThumbnailsManager::sharedManager()->waitUntilIdle(120000);
    }
    reportSteps(state, steps);

    // A warm screen: the rows at the top are cached; scroll away and back and draw them.
    QScrollBar* bar = table->verticalScrollBar();
    bar->setValue(0);
    table->viewport()->repaint();
    QCoreApplication::processEvents();
    CVThumbnailsManager::sharedManager()->waitUntilIdle(120000);
    double warmLongest = 0;
    for (int round = 0; round < 5; ++round) {
        bar->setValue(int(5000 * table->rowHeight()));
        table->viewport()->repaint();
        QCoreApplication::processEvents();
        CVThumbnailsManager::sharedManager()->waitUntilIdle(120000);
        QElapsedTimer timer;
        timer.start();
        bar->setValue(0);
        table->viewport()->repaint();
        QCoreApplication::processEvents();
        warmLongest = std::max(warmLongest, timer.nsecsElapsed() / 1e6);
    }
    state.counters["warm_screen_ms"] = warmLongest;
}
BENCHMARK(BM_ThumbnailsTableScrolling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// -- A cold cache of 1,000 files.

void BM_ColdCacheThroughTheLibrary(benchmark::State& state)
{
    makeLibrary();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    const QString pictures = manager.libraryFolderPathForType(3);
    QList<CVItem*> items;
    for (int index = 0; index < ColdFileCount; ++index) {
        const QString name = QFileInfo(coldPath(index)).fileName();
        QFile::copy(coldPath(index), pictures + QLatin1Char('/') + name);
        items.append(CVItem::itemWithItemType(3, name, context));
    }
    context->processPendingChanges();
    CVThumbnailsManager* cache = CVThumbnailsManager::sharedManager();
    cache->waitUntilIdle(120000);
    double seconds = 0;
    qsizetype made = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (CVItem* item : items)
            cache->generateNewThumbnailForItem(item);
        int delivered = 0;
        platform::NotificationCenter::defaultCenter().addObserver(&delivered, CVItem::CVItemIconDidChangeNotification,
                                                                 nullptr, [&](const platform::Notification&) { ++delivered; });
        cache->waitUntilIdle(600000);
        platform::NotificationCenter::defaultCenter().removeObserver(&delivered);
        seconds += timer.nsecsElapsed() / 1e9;
        made += delivered;
    }
    state.counters["files_per_second"] = seconds > 0 ? double(ColdFileCount) * state.iterations() / seconds : 0;
    state.counters["thumbnails_made"] = benchmark::Counter(double(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ColdCacheThroughTheLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The baseline: the desktop's thumbnailer on the same files, as many at a time as the cache renders.
void BM_DesktopThumbnailerDirectly(benchmark::State& state)
{
    const QString program = QStringLiteral("/usr/bin/gdk-pixbuf-thumbnailer");
    if (!QFileInfo(program).isExecutable()) {
        state.SkipWithError("gdk-pixbuf-thumbnailer is not installed");
        return;
    }
    QTemporaryDir out;
    double seconds = 0;
    qsizetype made = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int next = 0;
        QList<QProcess*> running;
        while (next < ColdFileCount || !running.isEmpty()) {
            while (next < ColdFileCount && running.size() < CVThumbnailsManager::QuickLookQueueWidth) {
                auto* process = new QProcess;
                process->start(program, {QStringLiteral("-s"), QStringLiteral("128"),
                                         QUrl::fromLocalFile(coldPath(next)).toString(),
                                         out.filePath(QStringLiteral("%1.png").arg(next))});
                running << process;
                ++next;
            }
            QProcess* first = running.takeFirst();
            first->waitForFinished(60000);
            if (first->exitCode() == 0)
                ++made;
            delete first;
        }
        seconds += timer.nsecsElapsed() / 1e9;
    }
    state.counters["files_per_second"] = seconds > 0 ? double(ColdFileCount) * state.iterations() / seconds : 0;
    state.counters["thumbnails_made"] = benchmark::Counter(double(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DesktopThumbnailerDirectly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The baseline: the kit's table with plain text rows.
class PlainRows : public platform::TableViewDataSource {
public:
    qsizetype numberOfRowsInTableView(platform::TableView*) override { return LibraryItemCount; }
    QVariant objectValueForTableColumn(platform::TableView*, platform::TableColumn*, qsizetype row) override
    {
        return QStringLiteral("Photo %1.jpg").arg(row);
    }
};

void BM_PlainTableScrolling(benchmark::State& state)
{
    platform::Window window(QRectF(0, 0, 360, TableHeight + 22));
    auto* table = new platform::TableView(window.contentView());
    table->setGeometry(0, 22, 360, int(TableHeight));
    table->setHeaderHidden(true);
    table->setRowHeight(CVThumbnailsArrayController::DefaultIconSize + 2);
    auto column = std::make_unique<platform::TableColumn>(QStringLiteral("Name"));
    column->setWidth(340);
    table->addTableColumn(std::move(column));
    PlainRows rows;
    table->setDataSource(&rows);
    window.show();
    table->reloadData();
    StepTimes steps;
    for (auto _ : state) {
        const StepTimes run = scrollAndDraw(table, LibraryItemCount);
        steps.longest = std::max(steps.longest, run.longest);
        steps.total += run.total;
        steps.cpuTotal += run.cpuTotal;
        steps.count += run.count;
    }
    table->setDataSource(nullptr);
    reportSteps(state, steps);
}
BENCHMARK(BM_PlainTableScrolling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A throwaway home: the library and the settings the thumbnails table writes stay inside it.
    home = std::make_unique<QTemporaryDir>();
    for (const char* variable : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        const QString folder = home->filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
    QApplication application(argc, argv);
    // Pictures are decoded by the decoder program, as in the installed program.
    platform::PictureDecoderProcess::setDecoderPath(QStringLiteral(CORVALE_RENDER));
    benchmark::Initialize(&argc, argv);
    writeFixtures();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (everything) {
        CVThumbnailsManager::sharedManager()->activeLibraryWillSwitch();
        CVLibraryManager::sharedManager().saveAndCloseLibrary();
    }
    return 0;
}
