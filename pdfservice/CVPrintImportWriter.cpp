/*
 * Copies each printed PDF into the user's spool folder and then writes a property list naming the
 * copies, so the list never appears before the files it points to. Each source is checked on an
 * open descriptor and copied from that same descriptor, so a path that changes in between cannot
 * swap in another file. Copies and list both go through writeFileInFolder, which works relative to
 * the opened folder rather than its path. The Result grows as copies are placed, and a later
 * failure hands it to removePrintImport, so it doubles as the record of what to undo.
 */
#include "pdfservice/CVPrintImportWriter.h"

#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/PropertyList.h"
#include "platform/core/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariantList>
#include <QVariantMap>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::formatString;
using platform::localizedString;

namespace {

// A file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // The source is left at -1, so exactly one object closes the descriptor.
    Descriptor(Descriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_descriptor = std::exchange(other.m_descriptor, -1);
        }
        return *this;
    }
    int get() const { return m_descriptor; }
    bool isValid() const { return m_descriptor >= 0; }
    // Closes it; false (errno set) when closing reported an error.
    bool reset()
    {
        // The member becomes -1 before the close, so a close that reports an error is not tried
        // again by the destructor on a number the system may have reused.
        const int descriptor = std::exchange(m_descriptor, -1);
        return descriptor < 0 || ::close(descriptor) == 0;
    }

private:
    int m_descriptor;
};

// Bytes of a printed file copied at a time.
constexpr size_t CopyBufferSize = 1 << 16;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The line and paragraph separators have Unicode categories of their own, not Other_Control, so
// they are tested by name.
bool isControlCharacter(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// A path as the user is shown it: control characters as "?".
QString displayName(const QString& path)
{
    QString shown = path;
    for (QChar& c : shown)
        if (isControlCharacter(c))
            c = QLatin1Char('?');
    return shown;
}

// A write may take fewer bytes than asked, so the loop moves on by what was taken until nothing is
// left. An interrupted call is repeated; any other error returns false with errno still set for
// the caller. A size of 0 writes nothing and succeeds.
bool writeAll(int descriptor, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Reads from the descriptor's current offset to the end of the file, so the source must still
// stand at byte 0. On failure errno tells of the read or write that failed.
bool copyAll(int from, int to)
{
    std::unique_ptr<char[]> buffer(new char[CopyBufferSize]);
    for (;;) {
        const ssize_t count = ::read(from, buffer.get(), CopyBufferSize);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (count == 0)
            return true;
        if (!writeAll(to, buffer.get(), size_t(count)))
            return false;
    }
}

// The path of the opened descriptor's file, as the system resolved it (links and all).
QString resolvedPath(int descriptor)
{
    // Asks about the open descriptor instead of resolving the path again, so the answer belongs to
    // the file that will be copied even if the path now leads elsewhere.
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(descriptor)).symLinkTarget();
}

// Opens a printed file and checks it; the reason it is not taken otherwise.
std::optional<QString> openPrintedFile(const QString& path, Descriptor* opened)
{
    const QString name = displayName(path);
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return formatString(localizedString("\u201c%@\u201d is not the full path of a file."), name);
    for (const QChar c : path)
        if (isControlCharacter(c))
            return formatString(localizedString("The name \u201c%@\u201d holds a line break or another control character."), name);
    // Characters the file name encoding lacks are lost in encodeName. Decoding again shows the
    // loss as a different text; without this check the open below could reach a file of another
    // name.
    const QByteArray encoded = QFile::encodeName(path);
    if (QFile::decodeName(encoded) != path)
        return formatString(localizedString("The name \u201c%@\u201d cannot be written as a file name of this system."), name);
    // Not blocking: a pipe given as a file is refused below instead of waiting for a writer.
    Descriptor descriptor(::open(encoded.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor.isValid())
        return formatString(localizedString("\u201c%@\u201d cannot be read: %@"), name, systemError(errno));
    struct stat info = {};
    if (::fstat(descriptor.get(), &info) != 0)
        return formatString(localizedString("\u201c%@\u201d cannot be read: %@"), name, systemError(errno));
    // The type comes from the descriptor, not the path. Folders, pipes and devices end here,
    // before anything is read from them.
    if (!S_ISREG(info.st_mode))
        return formatString(localizedString("\u201c%@\u201d is not a PDF file."), name);
    char head[5] = {};
    // pread leaves the file offset at 0, which copyAll relies on. A plain read would make each
    // copy start after the first five bytes.
    const ssize_t count = ::pread(descriptor.get(), head, sizeof(head), 0);
    if (count < 0)
        return formatString(localizedString("\u201c%@\u201d cannot be read: %@"), name, systemError(errno));
    // A file shorter than five bytes gives a smaller count and is refused too.
    if (count != ssize_t(sizeof(head)) || std::memcmp(head, "%PDF-", sizeof(head)) != 0)
        return formatString(localizedString("\u201c%@\u201d is not a PDF file."), name);
    // Another user's spool folder is never a source (nor, below, a destination).
    const QString real = resolvedPath(descriptor.get());
    const QString spool = CVPrintImportWriter::spoolFolderPath();
    // The added slash makes this a match on the folder itself: a neighbour such as "Corvale Print
    // Spool 2" does not count as the own spool. Files already in the own spool are accepted as
    // sources.
    const bool inOwnSpool = !spool.isEmpty() && real.startsWith(QDir::cleanPath(spool) + QLatin1Char('/'));
    // Compares whole path components at any depth, so a file merely named like "Corvale Print
    // Spool.pdf" passes.
    if (!inOwnSpool && real.split(QLatin1Char('/')).contains(CVPrintImportWriter::SpoolFolderName))
        return formatString(localizedString("\u201c%@\u201d lies in another user\u2019s print spool folder."), name);
    // O_NONBLOCK was needed just for the open. It is cleared while the other flags are kept, so
    // copyAll gets an ordinary blocking descriptor.
    const int flags = ::fcntl(descriptor.get(), F_GETFL);
    if (flags < 0 || ::fcntl(descriptor.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return formatString(localizedString("\u201c%@\u201d cannot be read: %@"), name, systemError(errno));
    *opened = std::move(descriptor);
    return std::nullopt;
}

// Opens the spool folder, making it when missing; the reason it cannot be used otherwise.
std::optional<QString> openSpoolFolder(const QString& spool, Descriptor* opened)
{
    if (spool.isEmpty())
        return localizedString("There is no private runtime folder to hand the PDF over in.");
    const QByteArray encoded = QFile::encodeName(spool);
    // An existing entry is no error here, since the checks on the opened folder below decide
    // whether it can be used.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return formatString(localizedString("The print spool folder \u201c%@\u201d cannot be made: %@"), spool, systemError(errno));
    // A link in its place is not followed: it could lead into someone else's folder.
    Descriptor descriptor(::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};
    // The mask 077 covers all group and other permissions: 0700 leaves 0 and passes, while 0750
    // leaves 050 and is refused. An existing folder with wider permissions is refused, not
    // tightened.
    if (!descriptor.isValid() || ::fstat(descriptor.get(), &info) != 0 || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        return formatString(localizedString("The print spool folder \u201c%@\u201d is not a folder private to you, so nothing was put in it."),
                            spool);
    *opened = std::move(descriptor);
    return std::nullopt;
}

// Writes a file in the folder under a hidden temporary name, then gives it the first free name that
// nameForAttempt offers (1, 2, ...), never replacing a file. Answers the name, or empty with errorCode set.
QString writeFileInFolder(int folder, const std::function<bool(int descriptor)>& write,
                          const std::function<QString(int attempt)>& nameForAttempt, int* errorCode)
{
    // The temporary file lies in the same folder as the final name, so the rename below stays
    // within one file system. O_EXCL makes the open fail instead of reusing an existing file.
    const QByteArray temporary = QFile::encodeName(QLatin1Char('.') + platform::Uuid::createString() + QStringLiteral(".partial"));
    Descriptor out(::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.isValid()) {
        *errorCode = errno;
        return QString();
    }
    // The code is passed by value, so errno is read before unlinkat can overwrite it.
    auto fail = [&](int code) {
        ::unlinkat(folder, temporary.constData(), 0);
        *errorCode = code;
        return QString();
    };
    // The order matters: the contents are flushed and the file closed before it gets its final
    // name, so that name never stands for half-written data. Evaluation stops at the first failing
    // step, which leaves that step's errno for fail. The close is checked because some file
    // systems report write errors only there.
    if (!write(out.get()) || ::fsync(out.get()) != 0 || !out.reset())
        return fail(errno);
    // Just the naming is repeated, never the writing, so write may use up its source. After 9999
    // taken names it gives up with EEXIST.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString name = nameForAttempt(attempt);
        const QByteArray target = QFile::encodeName(name);
        int result = ::renameat2(folder, temporary.constData(), folder, target.constData(), RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL) {
            // A file system without the no-replace rename: a hard link never replaces either.
            result = ::linkat(folder, temporary.constData(), folder, target.constData(), 0);
            // A link leaves the file under both names, so the temporary one is dropped. If the
            // link failed, its errno goes through the same EEXIST test below as the rename's.
            if (result == 0)
                ::unlinkat(folder, temporary.constData(), 0);
        }
        // Flushing the folder records the new name on disk. Its result is not checked, as the file
        // is already complete and visible.
        if (result == 0) {
            ::fsync(folder);
            return name;
        }
        // A taken name leads to the next attempt; every other error would repeat, so it ends the
        // loop.
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

// The name of a printed file's copy: its own name (made to end in ".pdf"), then "<name> 2.pdf" and so on;
// a name too long for that becomes a UUID.
QString copyName(const QString& path, int attempt)
{
    // For "/a/Report.PDF" the first attempt gives "Report.PDF" and the second "Report 2.PDF": the
    // suffix keeps its case and the number goes before its four characters. "/a/scan" gives
    // "scan.pdf".
    QString name = QFileInfo(path).fileName();
    if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name += QStringLiteral(".pdf");
    if (attempt > 1)
        name = name.left(name.size() - 4) + QStringLiteral(" %1").arg(attempt) + name.right(4);
    // NAME_MAX counts bytes, so the encoded name is measured; accented letters can take several.
    // The check follows the number because " 2" may be what makes the name too long.
    if (QFile::encodeName(name).size() > NAME_MAX)
        name = platform::Uuid::createString() + QStringLiteral(".pdf");
    return name;
}

} // namespace

QString CVPrintImportWriter::spoolFolderPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(SpoolFolderName);
}

// Runs the same checks as the copying and closes the file on return. Nothing is held open, which
// is why writePrintImport opens and checks the path again.
std::optional<QString> CVPrintImportWriter::refusalForPath(const QString& path)
{
    Descriptor descriptor;
    return openPrintedFile(path, &descriptor);
}

// Stops at the first file that fails and gives up the whole print, so the program is never handed
// part of one. An empty list of paths still writes an import file, with no names in it.
CVPrintImportWriter::Result CVPrintImportWriter::writePrintImport(const QStringList& paths)
{
    Result result;
    const QString spool = spoolFolderPath();
    Descriptor folder;
    if (const std::optional<QString> refusal = openSpoolFolder(spool, &folder)) {
        result.errorDescription = *refusal;
        return result;
    }
    // Captures result by reference and so removes whatever has been placed by the time of the
    // call. The Result it returns is a new one holding just the description, so no removed path
    // reaches the caller.
    auto failed = [&](const QString& description) {
        removePrintImport(result);
        Result failure;
        failure.errorDescription = description;
        return failure;
    };
    for (const QString& path : paths) {
        Descriptor printed;
        if (const std::optional<QString> refusal = openPrintedFile(path, &printed))
            return failed(*refusal);
        int code = 0;
        // Two sources with the same file name, such as /a/x.pdf and /b/x.pdf, end up as "x.pdf"
        // and "x 2.pdf".
        const QString name = writeFileInFolder(
            folder.get(), [&](int out) { return copyAll(printed.get(), out); },
            [&](int attempt) { return copyName(path, attempt); }, &code);
        if (name.isEmpty())
            return failed(formatString(localizedString("\u201c%@\u201d cannot be copied into the print spool folder: %@"),
                                       displayName(path), systemError(code)));
        // The path is recorded as soon as the copy has its name, so a failure on the next file
        // removes this one as well. The name used is the one returned, which may differ from the
        // source's.
        result.copies.append(QDir(spool).filePath(name));
    }

    QVariantList filenames;
    for (const QString& copy : std::as_const(result.copies))
        filenames.append(copy);
    platform::Error error;
    const QByteArray data = platform::PropertyList::toData(QVariantMap{{FilenamesKey, filenames}}, platform::PropertyListFormat::Binary, &error);
    if (data.isEmpty()) {
        std::fprintf(stderr, "%s\n", formatString(QStringLiteral("Error printing documents to Corvale: %@"), error.localizedDescription()).toLocal8Bit().constData());
        return failed(error.localizedDescription());
    }
    const bool stopWhileWriting = qgetenv(StopWhileWritingVariable) == "1";
    const QString name = platform::Uuid::createString() + QLatin1Char('.') + PrintImportFileType;
    int code = 0;
    const QString written = writeFileInFolder(
        folder.get(),
        [&](int out) {
            // Splitting at half gives the stop below a fixed place: 101 bytes are written as 50
            // and then 51.
            const size_t half = size_t(data.size()) / 2;
            if (!writeAll(out, data.constData(), half))
                return false;
            if (stopWhileWriting)
                std::raise(SIGSTOP);
            return writeAll(out, data.constData() + half, size_t(data.size()) - half);
        },
        [&](int) { return name; }, &code);
    if (written.isEmpty())
        return failed(formatString(localizedString("The print import file cannot be written: %@"), systemError(code)));
    result.printImportFile = QDir(spool).filePath(written);
    return result;
}

// The import file goes first, so no list is left naming copies that are already gone. Removal
// errors are ignored, and a Result with empty fields removes nothing.
void CVPrintImportWriter::removePrintImport(const Result& result)
{
    if (!result.printImportFile.isEmpty())
        QFile::remove(result.printImportFile);
    for (const QString& copy : result.copies)
        QFile::remove(copy);
}
