/*
 * Makes thumbnails by running the external programs that desktop systems describe in .thumbnailer
 * files. reload() reads those files from the XDG data folders into m_entries, which the lookups
 * search by MIME type. For a file, the matching entry's command line is filled in with the input,
 * the output and the size, and run as a child process in a temporary folder. The image it leaves
 * there is checked for its kind, file size and dimensions before it is decoded. Failures of a run
 * are logged and end in a null image, which is also the result when no entry matches.
 */
#include "platform/desktop/FreedesktopThumbnailer.h"

#include "platform/desktop/ChildProcess.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

namespace platform {

namespace {

void logFailure(const QString& entry, const QString& path, const QString& reason)
{
    qWarning().noquote() << QStringLiteral("Thumbnailer %1 gave no thumbnail of %2: %3")
                                .arg(QFileInfo(entry).fileName(), path, reason);
}

// Splits an Exec value into words: blanks separate words, double quotes group them, and a backslash
// inside quotes takes the next character as it is.
QStringList splitExec(const QString& value)
{
    QStringList words;
    QString word;
    bool inQuotes = false;
    // Marks a word opened by a quote, so that an empty one counts: a "" b gives three words, the
    // middle one empty.
    bool hasWord = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (inQuotes) {
            // A backslash that is the last character has nothing to escape and is kept as it is.
            if (c == QLatin1Char('\\') && i + 1 < value.size())
                word += value.at(++i);
            else if (c == QLatin1Char('"'))
                inQuotes = false;
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            // Quotes do not end a word, they only protect blanks: "b c"d gives the single word b
            // cd. A quote that is never closed runs to the end of the value.
            inQuotes = true;
            hasWord = true;
        } else if (c.isSpace()) {
            if (hasWord || !word.isEmpty())
                words << word;
            word.clear();
            hasWord = false;
        } else {
            word += c;
        }
    }
    if (hasWord || !word.isEmpty())
        words << word;
    return words;
}

} // namespace

FreedesktopThumbnailer::FreedesktopThumbnailer()
{
    reload();
}

// Created, and the folders read, at the first call. Files installed later are not seen until
// reload() is called.
FreedesktopThumbnailer& FreedesktopThumbnailer::shared()
{
    static FreedesktopThumbnailer instance;
    return instance;
}

// The order is the precedence: the user's folder comes first, then the system's in their listed
// order, and reload() keeps the first file of each name.
QStringList FreedesktopThumbnailer::searchFolders()
{
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << home;
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    // Empty parts are skipped, so /a::/b gives two folders; an empty one would stand for a path
    // relative to the working directory.
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir;
    QStringList result;
    for (const QString& folder : folders)
        result << QDir(folder).filePath(QStringLiteral("thumbnailers"));
    return result;
}

// Returns false for a file that cannot be used: too large, unreadable, without Exec or MimeType,
// or with a TryExec program that is not there. The entry counts only when the result is true.
bool FreedesktopThumbnailer::parseEntry(const QString& entryPath, Entry* entry)
{
    QFile file(entryPath);
    if (file.size() > 64 * 1024 || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    // Keys count only inside the [Thumbnailer Entry] group; any other group header switches
    // reading off again.
    bool inGroup = false;
    QString exec;
    QString tryExec;
    QString mimeTypes;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Thumbnailer Entry]");
            continue;
        }
        if (!inGroup)
            continue;
        // Skips lines without an equals sign and lines with nothing before it. When a key is
        // repeated, the last value wins.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("TryExec"))
            tryExec = value;
        else if (key == QLatin1String("MimeType"))
            mimeTypes = value;
    }
    if (exec.isEmpty() || mimeTypes.isEmpty())
        return false;
    if (!tryExec.isEmpty()) {
        // An absolute TryExec is taken as it stands, a bare name is searched for in PATH. This
        // leaves out entries whose program is not installed.
        const QString found = QFileInfo(tryExec).isAbsolute() ? tryExec : QStandardPaths::findExecutable(tryExec);
        if (found.isEmpty() || !QFileInfo(found).isExecutable())
            return false;
    }
    entry->path = entryPath;
    entry->exec = splitExec(exec);
    entry->mimeTypes = mimeTypes.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& type : entry->mimeTypes)
        type = type.trimmed();
    return !entry->exec.isEmpty();
}

// Clearing m_entries invalidates the Entry pointers that the lookups handed out earlier.
void FreedesktopThumbnailer::reload()
{
    m_entries.clear();
    QSet<QString> seen;
    for (const QString& folder : searchFolders()) {
        const QStringList names = QDir(folder).entryList({QStringLiteral("*.thumbnailer")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            if (seen.contains(name))
                continue;
            // The name is taken before the file is parsed, so a file in the user's folder hides
            // the system's file of that name even when it gives no usable entry itself.
            seen.insert(name);
            Entry entry;
            if (parseEntry(QDir(folder).filePath(name), &entry))
                m_entries << entry;
        }
    }
}

// Tries the given name, then its aliases, then its ancestors, each against all entries. The closer
// type therefore wins over the earlier entry: for a type derived from text/plain, an entry naming
// the type itself beats a text/plain entry that stands before it. The pointer leads into m_entries
// and is good until the next reload().
const FreedesktopThumbnailer::Entry* FreedesktopThumbnailer::entryForMimeType(const QString& mimeType) const
{
    QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    QStringList names{mimeType};
    // A name the MIME database does not know is still compared with the entries as written.
    if (type.isValid()) {
        names << type.aliases();
        names << type.allAncestors();
    }
    for (const QString& name : names)
        for (const Entry& entry : m_entries)
            if (entry.mimeTypes.contains(name))
                return &entry;
    return nullptr;
}

const FreedesktopThumbnailer::Entry* FreedesktopThumbnailer::entryForFile(const QString& path) const
{
    return entryForMimeType(QMimeDatabase().mimeTypeForFile(path).name());
}

// Codes are replaced inside words that are already split, so a path with blanks stays one argument
// and needs no quoting. With size 128, the words -s %s %o become -s, 128 and the output path.
QStringList FreedesktopThumbnailer::expandedArguments(const QStringList& exec, const QString& path,
                                                      const QString& output, int size)
{
    QStringList arguments;
    for (const QString& word : exec) {
        QString expanded;
        bool dropped = false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            const QChar c = word.at(i);
            // A percent sign at the very end of a word has no code after it and is kept.
            if (c != QLatin1Char('%') || i + 1 >= word.size()) {
                expanded += c;
                continue;
            }
            const QChar code = word.at(++i);
            switch (code.unicode()) {
            case '%': expanded += QLatin1Char('%'); break;
            case 's': expanded += QString::number(size); break;
            case 'u': expanded += QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); break;
            case 'i': expanded += path; break;
            case 'o': expanded += output; break;
            // An unknown code adds nothing. A word made only of such codes is left out, but --x=%z
            // stays as --x=, and a word that was empty from the start is kept.
            default: dropped = true; break;
            }
        }
        if (!(dropped && expanded.isEmpty()))
            arguments << expanded;
    }
    return arguments;
}

QImage FreedesktopThumbnailer::thumbnailForFile(const QString& path, int size, int timeLimitMs) const
{
    const Entry* entry = entryForFile(path);
    return entry ? thumbnailWithEntry(*entry, path, size, timeLimitMs) : QImage();
}

QImage FreedesktopThumbnailer::thumbnailWithEntry(const Entry& entry, const QString& path, int size,
                                                  int timeLimitMs) const
{
    // The folder and what is in it are deleted when this object goes out of scope, so the image
    // has to be fully read before the return.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/corvale-thumbnail-XXXXXX"));
    if (!folder.isValid()) {
        logFailure(entry.path, path, QStringLiteral("no private folder"));
        return {};
    }
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString output = folder.filePath(QStringLiteral("thumbnail.png"));
    // The input path is made absolute because the child runs in the temporary folder, where a
    // relative path would point elsewhere.
    const QStringList words = expandedArguments(entry.exec, QFileInfo(path).absoluteFilePath(), output, size);
    ChildProcess process(words.first());
    process.setArguments(words.mid(1));
    process.setTimeLimit(timeLimitMs);
    process.setOutputLimit(OutputLimit);
    // The image comes through the output file, so nothing the program prints is needed.
    process.setDiscardsStandardOutput(true);
    process.setWorkingDirectory(folder.path());
    const ChildProcessResult result = process.run();
    if (!result.succeeded()) {
        // Names the first cause that applies, so the exit status is given only when none of the
        // others does.
        const QString reason = !result.started  ? QStringLiteral("it did not start")
                             : result.timedOut  ? QStringLiteral("it took longer than %1 ms").arg(timeLimitMs)
                             : result.crashed   ? QStringLiteral("it crashed")
                             : result.outputTruncated ? QStringLiteral("it wrote too much")
                                                      : QStringLiteral("it exited with status %1").arg(result.exitCode);
        logFailure(entry.path, path, reason);
        return {};
    }
    // A successful exit does not prove that an image was written. isFile() follows symbolic links,
    // so a link is refused by its own test and only a file in the folder itself is read.
    const QFileInfo info(output);
    if (!info.isFile() || info.isSymLink()) {
        logFailure(entry.path, path, QStringLiteral("it wrote no image"));
        return {};
    }
    // Tested before the reader opens the file, so an oversized one costs no decoding.
    if (info.size() > ImageFileLimit) {
        logFailure(entry.path, path, QStringLiteral("its image file is too large"));
        return {};
    }
    QImageReader reader(output);
    // Asks for the dimensions before read() takes memory for the pixels, since a small file can
    // hold a huge image. A format that does not tell its size in advance is refused too.
    const QSize imageSize = reader.size();
    if (!imageSize.isValid() || imageSize.width() > ImageSideLimit || imageSize.height() > ImageSideLimit) {
        logFailure(entry.path, path, imageSize.isValid() ? QStringLiteral("its image is too large")
                                                         : QStringLiteral("its image does not read"));
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        logFailure(entry.path, path, QStringLiteral("its image does not read"));
        return {};
    }
    // Only shrinks: with size 128, an image of 256 by 128 becomes 128 by 64, and one of 64 by 64
    // is returned as it is.
    if (image.width() > size || image.height() > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace platform
