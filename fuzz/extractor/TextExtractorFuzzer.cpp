// Arbitrary bytes as the file whose text the index takes: the first byte picks a plain text, HTML or RTF
// file, a note package's text, or a package whose text is a link to a file outside it. Nothing may crash
// or hang, and a package's text never comes from outside the package.
//   build-fuzz/fuzz/extractor/fuzz_text_extractor -max_len=65536 CORPUS (seeds: fuzz/rtf/corpus, behind a byte)
#include "search/CVFileTextExtractor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

const QString& folder()
{
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_text_extractor";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const int form = data[0] % 5;
    const QString package = folder() + QStringLiteral("/Note.rtfd");
    QString path;
    switch (form) {
    case 0:
        path = folder() + QStringLiteral("/text.txt");
        writeFile(path, bytes);
        break;
    case 1:
        path = folder() + QStringLiteral("/page.html");
        writeFile(path, bytes);
        break;
    case 2:
        path = folder() + QStringLiteral("/text.rtf");
        writeFile(path, bytes);
        break;
    default:
        QDir(package).removeRecursively();
        QDir().mkpath(package);
        path = package;
        if (form == 3) {
            writeFile(package + QStringLiteral("/TXT.rtf"), bytes);
        } else {
            writeFile(folder() + QStringLiteral("/outside.rtf"), bytes);
            if (!QFile::link(folder() + QStringLiteral("/outside.rtf"), package + QStringLiteral("/TXT.rtf")))
                std::abort();
        }
        break;
    }
    const std::optional<QString> text = CVFileTextExtractor::textOfFile(path);
    if (form == 4 && text)
        std::abort(); // read through a link out of the package
    if (text && text->size() > CVFileTextExtractor::MaxTextLength)
        std::abort();
    return 0;
}
