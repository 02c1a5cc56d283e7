// The content viewers' first paint and background decoding, each beside the bare Qt call in the same
// run: a 200-page PDF opened by the platform's PDF document and shown in its view up to the first page,
// against QPdfDocument loading and rendering page one; 100 JPEGs decoded to thumbnails on the thread pool
// the image viewer uses, against QImageReader in a loop on one thread.

#include "content/ImagePlugIn/CVImageEditor.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

namespace {

constexpr int PageCount = 200;
constexpr int JpegCount = 100;
constexpr int ThumbnailPixels = 160 * 120;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString pdfPath() { return folder().filePath(QStringLiteral("Long.pdf")); }
QString jpegPath(int index) { return folder().filePath(QStringLiteral("Photo %1.jpg").arg(index)); }

void writeFixtures()
{
    QPdfWriter writer(pdfPath());
    QPainter painter(&writer);
    for (int page = 0; page < PageCount; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(500, 800), QStringLiteral("Page %1 of a long report").arg(page + 1));
        painter.drawRect(QRectF(500, 1000, 3000, 2000));
    }
    painter.end();
    QImage photo(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    for (int index = 0; index < JpegCount; ++index)
        QImageWriter(jpegPath(index), "jpeg").write(photo);
}

QSize thumbnailSize(const QSize& size)
{
    return size.scaled(160, 120, Qt::KeepAspectRatio);
}

// The size the view shows page one at (fitted in an 800 × 1000 view), so both sides render the same.
QSize firstPageSize()
{
    static const QSize size = [] {
        platform::PDFView view;
        view.resize(800, 1000);
        platform::PDFDocument document;
        document.loadFile(pdfPath());
        view.setPdfDocument(&document);
        view.setAutoScales(true);
        const QSize shown = view.pageRectInViewport(0).size().toSize();
        view.setPdfDocument(nullptr);
        return shown;
    }();
    return size;
}

// Opened in the background as the editor does, then shown: done when page one's picture is on screen.
void BM_PDFViewFirstPage(benchmark::State& state)
{
    platform::PDFView view;
    view.resize(800, 1000);
    view.setAutoScales(true);
    view.show();
    QObject context;
    // Where the time goes: the background load (page sizes measured there), the main thread's part
    // (laying the pages out and the first paint), and waiting for the renderer's picture of page one.
    double loading = 0, mainThread = 0, rendering = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<platform::PDFDocument> document;
        platform::PDFDocument::loadFileInBackground(pdfPath(), &context,
                                                    [&](std::unique_ptr<platform::PDFDocument> loaded) {
                                                        document = std::move(loaded);
                                                    });
        while (!document)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!document->isLoaded())
            state.SkipWithError("the PDF did not open");
        loading += timer.nsecsElapsed() / 1e6;
        timer.restart();
        view.setPdfDocument(document.get());
        view.viewport()->repaint();
        mainThread += timer.nsecsElapsed() / 1e6;
        timer.restart();
        while (!view.isPageRendered(0))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        rendering += timer.nsecsElapsed() / 1e6;
        view.setPdfDocument(nullptr);
    }
    state.counters["load_ms"] = benchmark::Counter(loading, benchmark::Counter::kAvgIterations);
    state.counters["main_thread_ms"] = benchmark::Counter(mainThread, benchmark::Counter::kAvgIterations);
    state.counters["render_ms"] = benchmark::Counter(rendering, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PDFViewFirstPage)->Unit(benchmark::kMillisecond);

void BM_QPdfDocumentFirstPage(benchmark::State& state)
{
    for (auto _ : state) {
        QPdfDocument document;
        document.load(pdfPath());
        const QImage first = document.render(0, firstPageSize());
        benchmark::DoNotOptimize(first.constBits());
    }
}
BENCHMARK(BM_QPdfDocumentFirstPage)->Unit(benchmark::kMillisecond);

// The same through Qt's own view, to tell what the view's page layout costs from what the platform adds.
void BM_QPdfViewFirstPage(benchmark::State& state)
{
    QPdfView view;
    view.setPageMode(QPdfView::PageMode::MultiPage);
    view.resize(800, 1000);
    view.show();
    for (auto _ : state) {
        QPdfDocument document;
        document.load(pdfPath());
        view.setDocument(&document);
        const QImage first = document.render(0, firstPageSize());
        benchmark::DoNotOptimize(first.constBits());
        view.setDocument(nullptr);
    }
}
BENCHMARK(BM_QPdfViewFirstPage)->Unit(benchmark::kMillisecond);

void BM_ImageViewerThumbnailsInBackground(benchmark::State& state)
{
    for (auto _ : state) {
        std::atomic<int> decoded{0};
        for (int index = 0; index < JpegCount; ++index) {
            QThreadPool::globalInstance()->start([index, &decoded] {
                if (!CVImageEditor::decodeImage(jpegPath(index), ThumbnailPixels).isNull())
                    ++decoded;
            });
        }
        QThreadPool::globalInstance()->waitForDone();
        if (decoded != JpegCount)
            state.SkipWithError("a thumbnail did not decode");
    }
}
BENCHMARK(BM_ImageViewerThumbnailsInBackground)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QImageReaderThumbnailsInALoop(benchmark::State& state)
{
    for (auto _ : state) {
        for (int index = 0; index < JpegCount; ++index) {
            QImageReader reader(jpegPath(index));
            reader.setScaledSize(thumbnailSize(reader.size()));
            const QImage image = reader.read();
            benchmark::DoNotOptimize(image.constBits());
        }
    }
}
BENCHMARK(BM_QImageReaderThumbnailsInALoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    writeFixtures();
    firstPageSize();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
