// Scrolling a list of 100,000 items with thumbnails: at each step the rows on screen and a margin are
// asked for. The stand-in renderer asks on the main thread and renders on its worker; the baseline, in
// the same run, reads and scales the same images on the main thread as the rows come into view. Both
// report the longest main-thread step (goal: under 100 ms) and how many images were rendered.

#include "items/CVThumbnailRenderingStandIn.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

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

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    writeFixtures();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
