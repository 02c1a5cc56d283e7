// Reading and writing a 1 MB RTF document, and opening a 1 MB note package and laying it out, against
// QTextDocument reading, writing and laying out the same text as HTML in the same run.
// Run by hand: build/bench/text/bench_text
#include "platform/text/AttributedString.h"
#include "platform/data/ParagraphStyle.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/RtfReader.h"
#include "platform/text/RtfWriter.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentBridge.h"
#include "platform/text/TextDocumentIO.h"
#include "platform/text/TextFont.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace platform;

namespace {

// A note-like document: paragraphs of prose with bold, italic, coloured and linked words, some
// non-ASCII text and a few paragraph styles, until the RTF is about 1 MB.
AttributedString makeDocument()
{
    AttributedString text;
    const TextFont plain{QStringLiteral("Helvetica"), 12, false, false};
    const TextFont bold{QStringLiteral("Helvetica"), 12, true, false};
    const TextFont italic{QStringLiteral("Times"), 13, false, true};
    ParagraphStyle centred;
    centred.alignment = ParagraphStyle::Center;
    ParagraphStyle indented;
    indented.headIndent = 36;
    indented.firstLineHeadIndent = 18;
    indented.tabStops = {{ParagraphStyle::Left, 72}, {ParagraphStyle::Right, 144}};
    // Splits into 15 words. Stepping through them by 3 visits only 5 in any one paragraph: with n
    // = 0 the indexes are 0, 3, 6, 9, 12 and then 0 again, with n = 1 they are 7, 10, 13, 1, 4.
    const QStringList words = QStringLiteral("the library keeps notes documents images sounds movies bookmarks and web "
                                             "pages caf\u00e9 na\u00efve \u65e5\u672c")
                                  .split(QLatin1Char(' '));
    int n = 0;
    // The size is measured in RTF bytes, so markup counts towards it. Each check writes the whole
    // text out, which is why it happens only between batches of 200 paragraphs; the result ends at
    // or above 1,048,576 bytes, past it by less than one batch.
    while (RtfWriter::write(text).size() < 1024 * 1024 || n == 0) {
        for (int paragraph = 0; paragraph < 200; ++paragraph, ++n) {
            const qsizetype start = text.length();
            for (int w = 0; w < 60; ++w) {
                const QString& word = words.at((n * 7 + w * 3) % words.size());
                QVariantMap attributes{{FontAttributeName, QVariant::fromValue(plain)}};
                // Four of the 17 remainders change the look of a word, and adding n shifts the
                // pattern by one word per paragraph. In paragraph 0, word 3 is bold, 7 italic, 11
                // coloured, 13 a link, and word 20 is bold again. Inserting under the font key
                // replaces the plain font set above.
                switch ((n + w) % 17) {
                case 3: attributes.insert(FontAttributeName, QVariant::fromValue(bold)); break;
                case 7: attributes.insert(FontAttributeName, QVariant::fromValue(italic)); break;
                case 11: attributes.insert(ForegroundColorAttributeName, QColor(200, 30, 30)); break;
                case 13:
                    attributes.insert(LinkAttributeName, QUrl(QStringLiteral("http://example.com/%1").arg(n)));
                    attributes.insert(UnderlineStyleAttributeName, 1);
                    break;
                default: break;
                }
                text.append(word, attributes);
                // Spaces carry the plain font only, so a colour, link or underline ends with its
                // word.
                text.append(QStringLiteral(" "), {{FontAttributeName, QVariant::fromValue(plain)}});
            }
            text.append(QStringLiteral("\n"), {{FontAttributeName, QVariant::fromValue(plain)}});
            // Every fifth paragraph gets a style, its newline included: n = 0, 10, 20 are
            // indented, n = 5, 15, 25 centred.
            if (n % 5 == 0)
                text.addAttribute(ParagraphStyleAttributeName, QVariant::fromValue(n % 10 ? centred : indented),
                                  TextRange(start, text.length() - start));
        }
    }
    return text;
}

// One text in the forms the benchmarks need, so that both sides of each comparison work on the
// same content. The folder member keeps the temporary directory, and the note inside it, on disk
// for as long as the fixture lives.
struct Fixture {
    AttributedString text;
    QByteArray rtf;
    QString html;
    QString notePath;
    std::shared_ptr<QTemporaryDir> folder;
};

// The width a note window lays its text out at.
constexpr double LayoutWidth = 640;

// Opening a note as its editor does: the package read, the text put into a document, laid out.
qreal openAndLayOutNote(const QString& path)
{
    AttributedString text;
    RtfdPackage::readFromFolder(path, &text);
    QTextDocument document;
    TextDocumentBridge::toTextDocument(text, &document);
    document.setTextWidth(LayoutWidth);
    // Asking for the document's size makes Qt finish the layout, so the time covers the whole text
    // and not only a first part.
    return document.documentLayout()->documentSize().height();
}

// Ends with the same width and the same size request as the note version. The HTML is already in
// memory, so only the note side includes reading files.
qreal openAndLayOutHtml(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    document.setTextWidth(LayoutWidth);
    return document.documentLayout()->documentSize().height();
}

const Fixture& fixture()
{
    // Built on the first call and shared afterwards. The benchmarks call this before their timing
    // loops, so building the text and writing the note are not measured.
    static const Fixture f = [] {
        Fixture result;
        result.text = makeDocument();
        result.rtf = RtfWriter::write(result.text);
        result.html = TextDocumentIO::toHtml(result.text);
        result.folder = std::make_shared<QTemporaryDir>();
        result.notePath = result.folder->path() + QStringLiteral("/Large.cvnote");
        if (!RtfdPackage::writeToFolder(result.text, {}, result.notePath))
            std::abort();
        return result;
    }();
    return f;
}

void BM_RtfRead(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        // A new text for each pass, so reading never adds to an earlier result; its destruction
        // falls inside the timed loop too.
        AttributedString text;
        RtfReader::read(f.rtf, &text);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.rtf.size());
}

void BM_RtfWrite(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(RtfWriter::write(f.text));
    // Throughput is counted in bytes of RTF produced, the same total that the read benchmark uses.
    state.SetBytesProcessed(int64_t(state.iterations()) * f.rtf.size());
}

// Baselines: Qt's own rich-text reading and writing of the same text as HTML.
void BM_BaselineHtmlRead(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        QTextDocument document;
        document.setHtml(f.html);
        benchmark::DoNotOptimize(document.characterCount());
    }
    // Counts the HTML as UTF-8 bytes, not as the 16-bit units of a QString, to give a byte rate
    // like the RTF one. The two formats differ in size for the same text, so compare times before
    // rates.
    state.SetBytesProcessed(int64_t(state.iterations()) * f.html.toUtf8().size());
}

void BM_BaselineHtmlWrite(benchmark::State& state)
{
    const Fixture& f = fixture();
    // Parsed once ahead of the loop, so that only the writing is timed.
    QTextDocument document;
    document.setHtml(f.html);
    for (auto _ : state)
        benchmark::DoNotOptimize(document.toHtml());
}

void BM_NoteOpenAndLayout(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(openAndLayOutNote(f.notePath));
}

void BM_BaselineHtmlOpenAndLayout(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(openAndLayOutHtml(f.html));
}

BENCHMARK(BM_NoteOpenAndLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineHtmlOpenAndLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineHtmlRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineHtmlWrite)->Unit(benchmark::kMillisecond);

// Returns the shortest of the runs in milliseconds, since interruptions by other work can only
// lengthen a run. 2,500,000 ns becomes 2.5. The huge starting value is replaced by the first run.
double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object is created, which is when Qt picks its platform
    // plugin. It replaces a value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The ratios, measured once more in the same run (best of five).
    const Fixture& f = fixture();
    const double read = bestOf(5, [&] {
        AttributedString text;
        RtfReader::read(f.rtf, &text);
    });
    const double htmlRead = bestOf(5, [&] {
        QTextDocument document;
        document.setHtml(f.html);
    });
    const double write = bestOf(5, [&] { RtfWriter::write(f.text); });
    QTextDocument document;
    document.setHtml(f.html);
    const double htmlWrite = bestOf(5, [&] { document.toHtml(); });
    const double note = bestOf(5, [&] { openAndLayOutNote(f.notePath); });
    const double htmlNote = bestOf(5, [&] { openAndLayOutHtml(f.html); });
    std::printf("RTF %.2f MB, %lld characters, %zu runs\n", f.rtf.size() / 1048576.0, (long long)f.text.length(),
                f.text.runs().size());
    // A ratio above 1 means the RTF side took longer: 30 ms against 20 ms prints 1.50.
    std::printf("read:  RTF %.1f ms, HTML baseline %.1f ms, ratio %.2f\n", read, htmlRead, read / htmlRead);
    std::printf("write: RTF %.1f ms, HTML baseline %.1f ms, ratio %.2f\n", write, htmlWrite, write / htmlWrite);
    std::printf("note open and layout: %.1f ms, HTML baseline %.1f ms, ratio %.2f\n", note, htmlNote, note / htmlNote);
    benchmark::Shutdown();
    return 0;
}
