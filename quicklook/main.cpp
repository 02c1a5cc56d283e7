// corvale-quicklook: the note generator.
//   corvale-quicklook --preview NOTE OUTPUT.pdf
//   corvale-quicklook --thumbnail [--icon-mode] --size PIXELS NOTE OUTPUT.png
// Everything after "--" is a file name.
// Exits 0 when the output is written, 1 when it cannot be, 2 for arguments it does not understand.
#include "quicklook/CVQuickLookGenerator.h"

#include <QApplication>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

namespace {

// Returns the exit code for bad arguments, so main can print the text and leave with a single
// return.
int usage()
{
    std::fputs("usage: corvale-quicklook --preview NOTE OUTPUT.pdf\n"
               "       corvale-quicklook --thumbnail [--icon-mode] --size PIXELS NOTE OUTPUT.png\n",
               stderr);
    return 2;
}

// QSaveFile writes to a temporary file and puts it in place of path at commit. A failed open, a
// short write or a failed commit gives false and leaves an existing file at path as it was.
bool writeAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    // Run by file managers without a display of their own: nothing here is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plug-in while this object is built, so the variable has to be set
    // before this line. The generator makes widgets, which need a QApplication rather than a
    // QCoreApplication.
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    bool preview = false;
    bool thumbnail = false;
    bool iconMode = false;
    int size = 128;
    QStringList files;
    bool onlyFiles = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (onlyFiles)
            files.append(argument);
        else if (argument == QLatin1String("--"))
            onlyFiles = true;
        else if (argument == QLatin1String("--preview"))
            preview = true;
        else if (argument == QLatin1String("--thumbnail"))
            thumbnail = true;
        else if (argument == QLatin1String("--icon-mode"))
            iconMode = true;
        else if (argument == QLatin1String("--size") && i + 1 < arguments.size()) {
            bool ok = false;
            // The increment takes the value along, so the loop does not see it again as a file
            // name. Sizes from 1 to 4096 pass; 0, 4097 or "12x" end in the usage text.
            size = arguments.at(++i).toInt(&ok);
            if (!ok || size <= 0 || size > 4096)
                return usage();
        } else {
            // An unknown option, or --size as the last argument, lands here as a file name and is
            // normally caught by the count below: "--preview --foo a b" gives three files.
            files.append(argument);
        }
    }
    // The two flags are equal when neither or both modes were asked for.
    if (preview == thumbnail || files.size() != 2)
        return usage();
    const QString input = files.at(0);
    const QString output = files.at(1);
    if (preview) {
        const QByteArray pdf = CVQuickLookGenerator::generatePreviewForNote(input);
        if (pdf.isEmpty() || !writeAtomically(output, pdf)) {
            std::fprintf(stderr, "corvale-quicklook: could not write %s\n", qPrintable(output));
            return 1;
        }
        return 0;
    }
    const QImage image = CVQuickLookGenerator::generateThumbnailForNote(input, QSize(size, size), iconMode);
    QSaveFile file(output);
    // The image is tested first, so a missing one opens no file. If encoding fails, commit is not
    // reached and the temporary file is dropped.
    if (image.isNull() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        std::fprintf(stderr, "corvale-quicklook: could not write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
