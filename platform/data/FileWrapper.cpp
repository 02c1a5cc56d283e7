/*
 * Holds a file, folder or symbolic link as a tree in memory and moves it between disk, bytes and
 * memory. readTree() and writeTree() recurse over the file system, serialize() and Parser over a
 * flat byte format, and the public functions start them at depth zero. A folder's map keys are the
 * names its children have on disk and in the bytes; the names stored in each child are kept beside
 * them. The byte format carries names and contents but no attributes, so those survive only a trip
 * through the disk functions. Reading, parsing and writing share one depth limit.
 */
#include "platform/data/FileWrapper.h"

#include "platform/data/ExtendedAttributes.h"
#include "platform/data/FileManager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString ErrorDomain = FileManager::ErrorDomain;
constexpr qint64 ReadCorruptError = 259;

// The message stays the same for each case and the reason tells them apart. Used for malformed
// bytes and also for trees nested too deeply on disk or in memory.
Error corrupt(const QString& reason)
{
    return Error::make(ErrorDomain, ReadCorruptError,
                       QStringLiteral("The file package couldn\u2019t be read because it isn\u2019t in the correct format."), reason);
}

// The path is that of the folder being written, not of the child whose name was refused.
Error invalidName(const QString& name, const QString& path)
{
    Error error = Error::make(ErrorDomain, FileManager::WriteInvalidFileNameError,
                              QStringLiteral("The file name \u201c%1\u201d is invalid.").arg(name));
    error.setFilePath(path);
    return error;
}

// Writes the lowest size bytes of value, most significant first: 258 in four bytes is 00 00 01 02.
// Parser::readUnsigned() is the inverse, so the two must change together.
void appendUnsigned(QByteArray* out, quint64 value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out->append(char((value >> (8 * i)) & 0xFF));
}

// Each node is a kind byte followed by its body: an eight-byte length and the contents for a file,
// a four-byte count and named child nodes for a folder, a four-byte length and the destination for
// a link. A file holding "hi" takes 1 + 8 + 2 = 11 bytes. Parser::readNode() expects exactly this
// layout.
void serialize(const FileWrapper& wrapper, QByteArray* out)
{
    switch (wrapper.kind()) {
    case FileWrapper::Kind::RegularFile:
    // A wrapper of kind None is written as a file and therefore comes back as a regular file.
    case FileWrapper::Kind::None:
        out->append(char(1));
        appendUnsigned(out, quint64(wrapper.regularFileContents().size()), 8);
        out->append(wrapper.regularFileContents());
        return;
    case FileWrapper::Kind::Directory:
        out->append(char(2));
        appendUnsigned(out, quint64(wrapper.fileWrappers().size()), 4);
        // The map iterates in key order, so equal trees give equal bytes whatever order their
        // children were added in. hasSameContents() depends on this.
        for (auto it = wrapper.fileWrappers().cbegin(); it != wrapper.fileWrappers().cend(); ++it) {
            const QByteArray name = it.key().toUtf8();
            appendUnsigned(out, quint64(name.size()), 4);
            out->append(name);
            serialize(it.value(), out);
        }
        return;
    case FileWrapper::Kind::SymbolicLink: {
        const QByteArray destination = wrapper.symbolicLinkDestination().toUtf8();
        out->append(char(3));
        appendUnsigned(out, quint64(destination.size()), 4);
        out->append(destination);
        return;
    }
    }
}

// Reads the byte format with a cursor that moves forward only. Every reader returns false on
// failure, which its callers pass straight up, while the reason waits in m_reason.
class Parser {
public:
    explicit Parser(const QByteArray& data)
        : m_data(data)
    {
    }

    // Reads one node and, for a folder, its children by recursion. The result is assigned once the
    // node is complete, so a failure leaves out as it was.
    bool readNode(int depth, FileWrapper* out)
    {
        // Bounds the recursion: without it, a small run of nested folders in the data could use up
        // the stack.
        if (depth > FileWrapper::MaximumDepth)
            return fail(QStringLiteral("The package is nested too deeply."));
        quint64 kind = 0;
        if (!readUnsigned(1, &kind))
            return false;
        if (kind == 1) {
            quint64 length = 0;
            QByteArray contents;
            if (!readUnsigned(8, &length) || !readBytes(length, &contents))
                return false;
            *out = FileWrapper::regularFile(contents);
            return true;
        }
        if (kind == 2) {
            quint64 count = 0;
            if (!readUnsigned(4, &count))
                return false;
            QMap<QString, FileWrapper> children;
            // Nothing is reserved from the count beforehand. If it claims more children than the
            // data holds, the loop ends with a truncation failure at the first one missing.
            for (quint64 i = 0; i < count; ++i) {
                quint64 length = 0;
                QByteArray name;
                FileWrapper child;
                if (!readUnsigned(4, &length) || !readBytes(length, &name))
                    return false;
                const QString childName = QString::fromUtf8(name);
                // Decoding replaces malformed UTF-8, so encoding the name again and comparing
                // detects it; otherwise different byte names could turn into the same text. The
                // name check refuses "..", slashes and the like, which would lead out of the
                // folder when the tree is written.
                if (!FileWrapper::isValidChildName(childName) || childName.toUtf8() != name)
                    return fail(QStringLiteral("The package holds an invalid file name."));
                // Without this test the later child would silently replace the earlier one in the
                // map.
                if (children.contains(childName))
                    return fail(QStringLiteral("The package holds a name twice."));
                if (!readNode(depth + 1, &child))
                    return false;
                // The bytes hold just the folder's key for a child, so both of its names are set
                // from that. A preferred name that differed from the key is not restored.
                child.setPreferredFilename(childName);
                child.setFilename(childName);
                children.insert(childName, child);
            }
            *out = FileWrapper::directory(children);
            return true;
        }
        if (kind == 3) {
            quint64 length = 0;
            QByteArray destination;
            if (!readUnsigned(4, &length) || !readBytes(length, &destination))
                return false;
            *out = FileWrapper::symbolicLink(QString::fromUtf8(destination));
            return true;
        }
        return fail(QStringLiteral("Unknown item kind %1.").arg(kind));
    }

    bool atEnd() const { return m_position == m_data.size(); }
    // Keeps the first reason, which is the one nearest the problem, and returns false so that
    // callers can report and leave in one statement.
    bool fail(const QString& reason)
    {
        if (m_reason.isEmpty())
            m_reason = reason;
        return false;
    }
    // Reads a number with its most significant byte first; size must be at most 8 to fit. The
    // position moves only when all the bytes are there.
    bool readUnsigned(int size, quint64* value)
    {
        if (m_data.size() - m_position < size)
            return fail(QStringLiteral("The data is truncated."));
        *value = 0;
        // The cast to uchar matters: where char is signed, a byte such as 0xFF would otherwise
        // extend to a negative number and set all the higher bits.
        for (int i = 0; i < size; ++i)
            *value = (*value << 8) | uchar(m_data.at(m_position + i));
        m_position += size;
        return true;
    }
    bool readBytes(quint64 length, QByteArray* bytes)
    {
        // Compared as unsigned 64-bit before any narrowing, since the length comes from the data
        // and may exceed qsizetype. The position never passes the end, so the subtraction cannot
        // go negative, and once the test passes the casts below fit.
        if (quint64(m_data.size() - m_position) < length)
            return fail(QStringLiteral("The data is truncated."));
        *bytes = m_data.mid(m_position, qsizetype(length));
        m_position += qsizetype(length);
        return true;
    }
    qsizetype m_position = 0;
    // A reference, not a copy: the bytes must outlive the parser.
    const QByteArray& m_data;
    QString m_reason;
};

// Reads the item at path and everything below it. One entry that cannot be read fails the whole
// tree, so the caller never gets a package with parts silently left out.
bool readTree(const QString& path, int depth, FileWrapper* out, Error* error)
{
    if (depth > FileWrapper::MaximumDepth) {
        setError(error, corrupt(QStringLiteral("The folder is nested too deeply.")));
        return false;
    }
    FileManager& manager = FileManager::defaultManager();
    const auto attributes = manager.attributesOfItem(path, error);
    if (!attributes)
        return false;
    if (attributes->type == FileAttributes::Type::SymbolicLink) {
        // What the link says, not where it leads.
        QByteArray buffer(qsizetype(*attributes->size) + 1, Qt::Uninitialized);
        // readlink() adds no terminating null and returns the number of bytes it wrote, so the
        // buffer is cut to that length before decoding.
        const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer.data(), size_t(buffer.size()));
        if (length < 0) {
            setError(error, FileManager::errorForPosix(errno, path, false));
            return false;
        }
        *out = FileWrapper::symbolicLink(QFile::decodeName(buffer.left(qsizetype(length))));
    } else if (attributes->type == FileAttributes::Type::Directory) {
        const auto names = manager.contentsOfDirectory(path, error);
        if (!names)
            return false;
        QMap<QString, FileWrapper> children;
        for (const QString& name : *names) {
            FileWrapper child;
            if (!readTree(path + QLatin1Char('/') + name, depth + 1, &child, error))
                return false;
            children.insert(name, child);
        }
        *out = FileWrapper::directory(children);
    } else if (attributes->type == FileAttributes::Type::Regular) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // The open can fail without errno being set, and a zero would make an error that says
            // nothing, so a permission error stands in.
            setError(error, FileManager::errorForPosix(errno ? errno : EACCES, path, false));
            return false;
        }
        *out = FileWrapper::regularFile(file.readAll());
        // readAll() has no failure result and returns whatever it got, so the file's error state
        // is what tells a partial read from a complete one.
        if (file.error() != QFileDevice::NoError) {
            setError(error, FileManager::errorForPosix(EIO, path, false));
            return false;
        }
    } else {
        // Sockets, pipes and devices have no contents to hold, so they make the read fail.
        setError(error, FileManager::errorForPosix(ENOTSUP, path, false));
        return false;
    }
    // Both names start out as the name on disk. The attributes are kept for applyAttributes() when
    // the tree is written again.
    const QString name = QFileInfo(path).fileName();
    out->setPreferredFilename(name);
    out->setFilename(name);
    out->setFileAttributes(*attributes);
    return true;
}

// Settable attributes only; a file system without extended attributes keeps what it can.
void applyAttributes(const FileWrapper& wrapper, const QString& path)
{
    const FileAttributes& source = wrapper.fileAttributes();
    FileAttributes settable;
    // Symbolic links carry no permissions of their own on Linux, so none are set for them; their
    // modification date still is.
    settable.posixPermissions = wrapper.isSymbolicLink() ? std::nullopt : source.posixPermissions;
    settable.modificationDate = source.modificationDate;
    if (!wrapper.isSymbolicLink() && ExtendedAttributes::isSupported(path)) {
        settable.creationDate = source.creationDate;
        settable.extensionHidden = source.extensionHidden;
        settable.hfsTypeCode = source.hfsTypeCode;
        settable.hfsCreatorCode = source.hfsCreatorCode;
        settable.busy = source.busy;
        // A name that begins with a dot is hidden by convention already, so the flag is not stored
        // for it.
        if (source.invisible && !QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
            settable.invisible = source.invisible;
    }
    Error error;
    // A failure here is logged and not returned: the contents are already written, and the write
    // still counts as done.
    if (!FileManager::defaultManager().setAttributes(settable, path, &error))
        qWarning().noquote() << QStringLiteral("Unable to set the attributes of %1: %2").arg(path, error.localizedDescription());
}

// Writes wrapper at path, replacing what is there if its kind differs. With inPlace, an existing
// folder is brought into line with the wrapper; with updateFilenames, the wrapper itself is
// changed to record the names used. A failure part way leaves what was written so far, which
// writeToPath() removes when writing atomically.
bool writeTree(FileWrapper& wrapper, const QString& path, bool inPlace, bool updateFilenames, int depth, Error* error)
{
    if (depth > FileWrapper::MaximumDepth) {
        setError(error, corrupt(QStringLiteral("The package is nested too deeply.")));
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    // lstat() looks at the link and not its target, so a link to a folder counts as a link: it is
    // replaced, and nothing is written through it.
    const bool exists = ::lstat(name.constData(), &info) == 0;
    switch (wrapper.kind()) {
    case FileWrapper::Kind::None:
    case FileWrapper::Kind::RegularFile: {
        // An existing regular file is kept and truncated. Anything else is removed first, as
        // opening a link would write to the file it points to.
        if (exists && !S_ISREG(info.st_mode) && !FileManager().removeItem(path, error))
            return false;
        QFile file(path);
        // The data may sit in QFile's buffer after write(), so flush() is part of the test;
        // without it a full disk could go unnoticed.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(wrapper.regularFileContents()) != wrapper.regularFileContents().size() || !file.flush()) {
            setError(error, FileManager::errorForPosix(errno ? errno : EIO, path, true));
            return false;
        }
        file.close();
        break;
    }
    case FileWrapper::Kind::SymbolicLink:
        // symlink() fails when the name is taken, so whatever stands there goes first, even
        // another link.
        if (exists && !FileManager().removeItem(path, error))
            return false;
        if (::symlink(QFile::encodeName(wrapper.symbolicLinkDestination()).constData(), name.constData()) != 0) {
            setError(error, FileManager::errorForPosix(errno, path, true));
            return false;
        }
        break;
    case FileWrapper::Kind::Directory: {
        if (exists && !S_ISDIR(info.st_mode) && !FileManager().removeItem(path, error))
            return false;
        // The mode is narrowed by the process's umask, and applyAttributes() sets the stored
        // permissions once the children are in.
        if (!(exists && S_ISDIR(info.st_mode)) && ::mkdir(name.constData(), 0777) != 0) {
            setError(error, FileManager::errorForPosix(errno, path, true));
            return false;
        }
        // An atomic write skips this, because its folder has just been made inside an empty
        // scratch folder. Children whose names stay are not removed here but overwritten by the
        // recursion below.
        if (inPlace) {
            // The folder ends up holding exactly the wrapper's children.
            const auto present = FileManager::defaultManager().contentsOfDirectory(path, error);
            if (!present)
                return false;
            for (const QString& child : *present) {
                if (!wrapper.fileWrappers().contains(child) && !FileManager().removeItem(path + QLatin1Char('/') + child, error))
                    return false;
            }
        }
        QMap<QString, FileWrapper> children = wrapper.fileWrappers();
        for (auto it = children.begin(); it != children.end(); ++it) {
            // The keys may come from directory(), which does not check them. A key such as "../x"
            // would otherwise be written outside this folder.
            if (!FileWrapper::isValidChildName(it.key())) {
                setError(error, invalidName(it.key(), path));
                return false;
            }
            if (!writeTree(it.value(), path + QLatin1Char('/') + it.key(), inPlace, updateFilenames, depth + 1, error))
                return false;
        }
        if (updateFilenames) {
            QMap<QString, FileWrapper> renamed;
            for (auto it = children.begin(); it != children.end(); ++it) {
                it.value().setFilename(it.key());
                renamed.insert(it.key(), it.value());
            }
            // Building the folder anew yields a wrapper with no attributes or names, so these are
            // saved first and put back. The folder's own filename is set by its parent, or by
            // writeToPath() at the root.
            const FileAttributes attributes = wrapper.fileAttributes();
            const QString preferred = wrapper.preferredFilename();
            const QString filename = wrapper.filename();
            wrapper = FileWrapper::directory(renamed);
            wrapper.setFileAttributes(attributes);
            wrapper.setPreferredFilename(preferred);
            wrapper.setFilename(filename);
        }
        break;
    }
    }
    // Done last: adding children changes a folder's modification date, and read-only permissions
    // set earlier would stop the children from being created.
    applyAttributes(wrapper, path);
    return true;
}

} // namespace

FileWrapper FileWrapper::regularFile(const QByteArray& contents)
{
    FileWrapper wrapper;
    wrapper.m_kind = Kind::RegularFile;
    wrapper.m_contents = contents;
    return wrapper;
}

// Takes the map as it is: keys are neither checked nor compared with the names stored in the
// children. addFileWrapper() picks valid names, and writeTree() refuses invalid ones.
FileWrapper FileWrapper::directory(const QMap<QString, FileWrapper>& children)
{
    FileWrapper wrapper;
    wrapper.m_kind = Kind::Directory;
    wrapper.m_children = children;
    return wrapper;
}

FileWrapper FileWrapper::symbolicLink(const QString& destination)
{
    FileWrapper wrapper;
    wrapper.m_kind = Kind::SymbolicLink;
    wrapper.m_linkDestination = destination;
    return wrapper;
}

// The limit of 255 counts UTF-8 bytes, the measure Linux uses for a name, so 128 letters "é" (256
// bytes) are too many. A null character would cut the path short when passed to the system.
bool FileWrapper::isValidChildName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0)) && name.toUtf8().size() <= 255;
}

// Cleaning the path drops a trailing slash, without which the root's file name would come out
// empty.
std::optional<FileWrapper> FileWrapper::fromPath(const QString& path, Error* error)
{
    FileWrapper wrapper;
    if (!readTree(QDir::cleanPath(path), 0, &wrapper, error))
        return std::nullopt;
    return wrapper;
}

// Expects the five-byte header that serializedRepresentation() writes, then a single node reaching
// exactly to the end of the data.
std::optional<FileWrapper> FileWrapper::fromSerializedRepresentation(const QByteArray& data, Error* error)
{
    if (!data.startsWith(QByteArray("CVFW\x01", 5))) {
        setError(error, corrupt(QStringLiteral("The data is not a serialised file package.")));
        return std::nullopt;
    }
    Parser parser(data);
    parser.m_position = 5;
    FileWrapper wrapper;
    // fail() stands last in the chain because it both records the reason and gives the false that
    // marks the parse as incomplete.
    const bool complete = parser.readNode(0, &wrapper)
        && (parser.atEnd() || parser.fail(QStringLiteral("Extra data after the package.")));
    if (!complete) {
        setError(error, corrupt(parser.m_reason));
        return std::nullopt;
    }
    return wrapper;
}

// Adds a copy of child under its preferred name, numbered if that is taken, and returns the key
// actually used. Callers need this result to find the child again. Empty when this wrapper is not
// a folder.
QString FileWrapper::addFileWrapper(const FileWrapper& child)
{
    if (m_kind != Kind::Directory)
        return {};
    QString wanted = child.preferredFilename();
    if (!isValidChildName(wanted))
        wanted = QStringLiteral("Untitled");
    const QFileInfo info(wanted);
    const QString suffix = info.suffix();
    // The number goes before the extension: a second "a.txt" becomes "a 2.txt", a third "a 3.txt".
    // In ".txt" the suffix is the whole name after the dot, which would leave an empty base, so
    // the name counts as having no extension and becomes ".txt 2".
    const QString base = suffix.isEmpty() || suffix.size() + 1 >= wanted.size() ? wanted
                                                                               : wanted.left(wanted.size() - suffix.size() - 1);
    QString name = wanted;
    for (int number = 2; m_children.contains(name); ++number)
        name = suffix.isEmpty() || base == wanted ? QStringLiteral("%1 %2").arg(wanted).arg(number)
                                                  : QStringLiteral("%1 %2.%3").arg(base).arg(number).arg(suffix);
    FileWrapper added = child;
    // A preferred name already set is kept even if the key differs, so the child stored as "a
    // 2.txt" still prefers "a.txt".
    if (added.m_preferredFilename.isEmpty())
        added.m_preferredFilename = name;
    m_children.insert(name, added);
    return name;
}

QString FileWrapper::addRegularFile(const QByteArray& contents, const QString& preferredFilename)
{
    FileWrapper file = regularFile(contents);
    file.setPreferredFilename(preferredFilename);
    return addFileWrapper(file);
}

// Takes the key that addFileWrapper() returned, which may differ from the child's preferred name.
// An unknown key changes nothing.
void FileWrapper::removeFileWrapper(const QString& name)
{
    m_children.remove(name);
}

QByteArray FileWrapper::serializedRepresentation() const
{
    QByteArray out("CVFW\x01", 5);
    serialize(*this, &out);
    return out;
}

// Compares kinds, contents, link destinations and the names of children, but neither attributes
// nor the root's own names. Both trees are built as bytes in memory, which is costly for large
// packages.
bool FileWrapper::hasSameContents(const FileWrapper& other) const
{
    return serializedRepresentation() == other.serializedRepresentation();
}

// Works on a copy, so this wrapper changes only after success, and only when updateFilenames is
// set. Writing in place alters the target step by step; writing atomically builds the whole item
// aside and then puts it in place with a single rename.
bool FileWrapper::writeToPath(const QString& path, bool atomically, bool updateFilenames, Error* error)
{
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString folder = QFileInfo(target).path();
    const QString name = QFileInfo(target).fileName();
    FileWrapper written = *this;
    if (!atomically) {
        if (!writeTree(written, target, true, updateFilenames, 0, error))
            return false;
    } else {
        // A temporary sibling, so the final rename stays on one file system.
        QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.") + name + QStringLiteral(".XXXXXX"));
        // mkdtemp() replaces the X characters in the buffer itself, so the actual folder name is
        // read back from pattern afterwards.
        if (!::mkdtemp(pattern.data())) {
            setError(error, FileManager::errorForPosix(errno, target, true));
            return false;
        }
        const QString scratch = QFile::decodeName(pattern);
        // Inside the scratch folder the item already has its final name, so the test for a leading
        // dot in applyAttributes() sees the real name.
        const QString temporary = scratch + QLatin1Char('/') + name;
        auto cleanUp = [&] { FileManager().removeItem(scratch); };
        if (!writeTree(written, temporary, false, updateFilenames, 0, error)) {
            cleanUp();
            return false;
        }
        const QByteArray from = QFile::encodeName(temporary);
        const QByteArray to = QFile::encodeName(target);
        struct stat info;
        if (::lstat(to.constData(), &info) == 0) {
            // Swap the new item in, then remove the old one, now in the scratch folder.
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0) {
                // Some file systems cannot exchange two items. A plain rename still replaces a
                // file or link in one step, but it cannot put a file over a folder or a folder
                // over a file, so with a folder on either side the write fails and the target
                // stays as it was.
                const bool canReplace = !S_ISDIR(info.st_mode) && !written.isDirectory();
                if (!(canReplace && ::rename(from.constData(), to.constData()) == 0)) {
                    // The error is made before cleaning up, because removing the scratch folder
                    // may change errno.
                    setError(error, FileManager::errorForPosix(errno, target, true));
                    cleanUp();
                    return false;
                }
            }
        } else if (::rename(from.constData(), to.constData()) != 0) {
            setError(error, FileManager::errorForPosix(errno, target, true));
            cleanUp();
            return false;
        }
        // After an exchange this also deletes the old item, which now lies in the scratch folder;
        // otherwise the folder is empty.
        cleanUp();
    }
    if (updateFilenames) {
        // writeTree() records the names of children but not of the root, so the root's is set
        // here. The preferred name stays as it was.
        written.setFilename(name);
        *this = written;
    }
    return true;
}

} // namespace platform

namespace platform {

// Stricter than hasSameContents(): names and attributes count too, at each level, so the same
// contents with another modification date compare as different.
bool FileWrapper::operator==(const FileWrapper& other) const
{
    return m_kind == other.m_kind && m_preferredFilename == other.m_preferredFilename && m_filename == other.m_filename
        && m_attributes == other.m_attributes && m_contents == other.m_contents
        && m_linkDestination == other.m_linkDestination && m_children == other.m_children;
}

} // namespace platform
