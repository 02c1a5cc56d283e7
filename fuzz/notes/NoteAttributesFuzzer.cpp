// Arbitrary bytes as a note's archived view state: whatever reads must write again and read back the same,
// with no range running past what a text view can hold.
//   build-fuzz/fuzz/notes/fuzz_note_attributes -dict=fuzz/plist/keyed.dict CORPUS
// With CORVALE_NOTE_SEEDS=folder set, the harness first writes seed archives (the defaults, every field
// set, odd fonts and ranges) into that folder.
#include "model/CVNoteAttributes.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFont.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

// libFuzzer calls this once, before the first input. The function's locals are static because the
// application keeps using argc and argv for as long as it lives.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Must come before the application is constructed, since Qt chooses its platform plugin there;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_note_attributes";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    const QString seeds = qEnvironmentVariable("CORVALE_NOTE_SEEDS");
    if (!seeds.isEmpty()) {
        QDir().mkpath(seeds);
        CVNoteAttributes full;
        full.backgroundColor = QColor(250, 240, 200);
        full.rulerVisible = true;
        full.windowFrame = QRectF(10, 20, 640, 480.5);
        full.visibleRect = QRectF(0, 120, 600, 400);
        full.visibleChars = platform::Range{40, 900};
        full.selectedChars = platform::Range{17, 3};
        full.scaleFactor = 1.5;
        full.typingAttributes = {{platform::FontAttributeName, QVariant::fromValue(platform::TextFont{QStringLiteral("Helvetica"), 14})},
                                 {platform::ForegroundColorAttributeName, QColor(Qt::red)}};
        CVNoteAttributes odd = full;
        // Puts a plain QFont under the key where the full seed has a platform::TextFont.
        odd.typingAttributes.insert(platform::FontAttributeName, QVariant::fromValue(QFont()));
        // The location is 2^64 - 2, so adding the length 5 wraps round to 3, an end that lies
        // before the start.
        odd.selectedChars = platform::Range{quint64(-2), 5};
        int n = 0;
        // Numbered from 1: seed-1 holds the defaults, seed-2 the full set and seed-3 the odd one.
        for (const CVNoteAttributes& attributes : {CVNoteAttributes(), full, odd}) {
            QFile file(QDir(seeds).filePath(QStringLiteral("seed-%1").arg(++n)));
            if (file.open(QIODevice::WriteOnly))
                file.write(attributes.archivedData());
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<CVNoteAttributes> once = CVNoteAttributes::fromArchivedData(bytes);
    if (!once)
        return 0;
    // The first test catches an end that wrapped past 64 bits, the second an end above 2147483647,
    // as with location 10 and length 2147483647.
    for (const platform::Range& range : {once->visibleChars, once->selectedChars}) {
        if (range.end() < range.location || range.end() > quint64(std::numeric_limits<int>::max()))
            std::abort();
    }
    const QByteArray written = once->archivedData();
    if (written.isEmpty())
        std::abort();
    // The two decoded values are compared, not the bytes: an accepted input need not be laid out
    // the way archivedData() writes it.
    const std::optional<CVNoteAttributes> twice = CVNoteAttributes::fromArchivedData(written);
    if (!twice)
        std::abort();
    // This comparison alone decides failure. The list below only explains it, so a difference the
    // list does not name still aborts.
    if (!(*twice == *once)) {
        // Which field changed, for the report.
        const auto differs = [](const char* field, bool same) {
            if (!same)
                std::fprintf(stderr, "note attributes: %s changed on a round trip\n", field);
        };
        differs("fileVersion", twice->fileVersion == once->fileVersion);
        differs("backgroundColor", twice->backgroundColor == once->backgroundColor);
        differs("rulerVisible", twice->rulerVisible == once->rulerVisible);
        differs("windowFrame", twice->windowFrame == once->windowFrame);
        differs("visibleRect", twice->visibleRect == once->visibleRect);
        differs("visibleChars", twice->visibleChars == once->visibleChars);
        differs("selectedChars", twice->selectedChars == once->selectedChars);
        differs("typingAttributes", twice->typingAttributes == once->typingAttributes);
        differs("scaleFactor", twice->scaleFactor == once->scaleFactor);
        // Prints the typing attributes of the first reading, then of the second, whichever field
        // differed.
        for (const auto* attributes : {&*once, &*twice}) {
            for (auto it = attributes->typingAttributes.cbegin(); it != attributes->typingAttributes.cend(); ++it) {
                QString shown = it.value().toString();
                // A font is spelled out as family, size, bold and italic. Seventeen significant
                // digits tell any two doubles apart, so even a last-bit change in the size shows.
                if (const auto font = platform::TextFont::fromVariant(it.value()))
                    shown = QStringLiteral("%1 %2 %3 %4").arg(font->family).arg(font->pointSize, 0, 'g', 17).arg(font->bold).arg(font->italic);
                // The type name exposes a value that came back as another type but prints the same
                // text.
                std::fprintf(stderr, "  %s = %s (%s)\n", qPrintable(it.key()), qPrintable(shown), it.value().typeName());
            }
        }
        std::abort();
    }
    return 0;
}
