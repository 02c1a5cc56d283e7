// Scrolling a list of 100,000 items with thumbnails: at each step the rows on screen and a margin are
// asked for. The stand-in renderer asks on the main thread and renders on its worker; the baseline, in
// the same run, reads and scales the same images on the main thread as the rows come into view. Both
// report the longest main-thread step (goal: under 100 ms) and how many images were rendered.
//
// The thumbnails table itself, on a library of 100,000 items: at each step the table scrolls by a flick
// and draws the rows now on screen (its controller fills each row's cell and asks the renderer for the
// rows on screen and a margin), then the event loop delivers what the renderer finished. The raw baseline,
// in the same run, is the kit's table of 100,000 plain text rows of the same height scrolled and drawn the
// same way. Both report the longest main-thread step (goal: under 100 ms) and the mean step.
//
//   build/bench/thumbnails/bench_thumbnails

#include "items/CVThumbnailRenderingStandIn.h"
#include "items/CVThumbnailsArrayController.h"
#include "items/CVThumbnailsTableHeaderView.h"
#include "items/CVThumbnailsTableView.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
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

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr qsizetype RowCount = 100'000;
constexpr qsizetype VisibleRows = 30;
constexpr qsizetype ScrollStep = 45; // rows per step: a quick flick
constexpr int Steps = 400;
constexpr int ImageCount = 50;
constexpr int Side = 64;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString imagePath(qsizetype row) { return folder().filePath(QStringLiteral("Photo %1.jpg").arg(row % ImageCount)); }

void writeFixtures()
{
    QImage photo(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    for (int index = 0; index < ImageCount; ++index)
        QImageWriter(folder().filePath(QStringLiteral("Photo %1.jpg").arg(index)), "jpeg").write(photo);
}

void BM_StandInWhileScrolling(benchmark::State& state)
{
    double longest = 0, total = 0;
    qsizetype rendered = 0;
    for (auto _ : state) {
        qsizetype delivered = 0;
        CVThumbnailRenderingStandIn renderer([&](const QString&, const QImage&) { ++delivered; });
        for (int step = 0; step < Steps; ++step) {
            QElapsedTimer timer;
            timer.start();
            const qsizetype first = std::min<qsizetype>(step * ScrollStep, RowCount - VisibleRows);
            QList<CVThumbnailRenderingStandIn::Request> requests;
            for (qsizetype row : CVThumbnailRenderingStandIn::rowsToRequest(first, first + VisibleRows - 1, RowCount))
                requests.append({QString::number(row), imagePath(row), Side});
            renderer.requestThumbnails(requests);
            // The event-loop pass that follows: finished images arrive.
            QCoreApplication::processEvents();
            const double ms = timer.nsecsElapsed() / 1e6;
            longest = std::max(longest, ms);
            total += ms;
        }
        renderer.waitUntilIdle(60000);
        rendered += delivered;
    }
    state.counters["longest_main_thread_step_ms"] = longest;
    state.counters["main_thread_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["images_rendered"] = benchmark::Counter(double(rendered), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StandInWhileScrolling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MainThreadDecodingWhileScrolling(benchmark::State& state)
{
    double longest = 0, total = 0;
    qsizetype rendered = 0;
    for (auto _ : state) {
        QSet<qsizetype> done;
        for (int step = 0; step < Steps; ++step) {
            QElapsedTimer timer;
            timer.start();
            const qsizetype first = std::min<qsizetype>(step * ScrollStep, RowCount - VisibleRows);
            for (qsizetype row = first; row < first + VisibleRows; ++row) {
                if (done.contains(row))
                    continue;
                QImageReader reader(imagePath(row));
                reader.setScaledSize(reader.size().scaled(Side, Side, Qt::KeepAspectRatio));
                benchmark::DoNotOptimize(reader.read());
                done.insert(row);
                ++rendered;
            }
            const double ms = timer.nsecsElapsed() / 1e6;
            longest = std::max(longest, ms);
            total += ms;
        }
    }
    state.counters["longest_main_thread_step_ms"] = longest;
    state.counters["main_thread_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["images_rendered"] = benchmark::Counter(double(rendered), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MainThreadDecodingWhileScrolling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
    QList<CVItem*> items;
    items.reserve(LibraryItemCount);
    for (int i = 0; i < LibraryItemCount; ++i)
        items.append(CVItem::itemWithItemType(2, QStringLiteral("Photo %1.jpg").arg(i), context));
    everything = dynamic_cast<CVItemGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
    everything->setName(QStringLiteral("Everything"));
    manager.library()->addGroupsObject(everything);
    everything->addItems(items);
    context->processPendingChanges();
    manager.saveLibrary();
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
    int count = 0;
};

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
        const qsizetype first = std::min<qsizetype>(qsizetype(step) * ScrollStep * 7, rowCount - 1);
        bar->setValue(int(first * rowHeight));
        table->viewport()->repaint();
        QCoreApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        steps.longest = std::max(steps.longest, ms);
        steps.total += ms;
        ++steps.count;
    }
    return steps;
}

void reportSteps(benchmark::State& state, const StepTimes& steps)
{
    state.counters["longest_main_thread_step_ms"] = steps.longest;
    state.counters["mean_step_ms"] = steps.count ? steps.total / steps.count : 0;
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
        steps.count += run.count;
        controller.thumbnailRenderer().waitUntilIdle(60000);
    }
    reportSteps(state, steps);
}
BENCHMARK(BM_ThumbnailsTableScrolling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
    benchmark::Initialize(&argc, argv);
    writeFixtures();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (everything)
        CVLibraryManager::sharedManager().saveAndCloseLibrary();
    return 0;
}
