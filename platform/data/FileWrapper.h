#pragma once

#include "platform/core/Error.h"
#include "platform/data/FileAttributes.h"

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <optional>

namespace platform {

// A file, a directory tree (a package) or a symbolic link held in memory with its attributes: read
// from disk, built in code, written back, archived, or turned into a serialised form.
//
// The serialised form holds the tree's names, kinds, contents and link destinations only (no dates or
// other attributes, no name of the top item), children in name order, so equal contents always give
// equal bytes and checksums of it compare contents:
//   "CVFW" 0x01 node
//   node := 0x01 u64 length bytes           (regular file)
//         | 0x02 u32 count { u32 length name node }   (directory, names UTF-8)
//         | 0x03 u32 length destination     (symbolic link, UTF-8)
// with every number big-endian.
//
// Child names from any source must be single path components; a wrapper holding another name is
// refused when read or written, so writing one can never reach outside its folder.
class FileWrapper {
public:
    enum class Kind { None, RegularFile, Directory, SymbolicLink };
    static constexpr int MaximumDepth = 256;

    FileWrapper() = default;
    static FileWrapper regularFile(const QByteArray& contents);
    static FileWrapper directory(const QMap<QString, FileWrapper>& children = {});
    static FileWrapper symbolicLink(const QString& destination);
    // Reads a file, a link (not followed) or a whole directory tree with each item's attributes.
    static std::optional<FileWrapper> fromPath(const QString& path, Error* error = nullptr);
    static std::optional<FileWrapper> fromSerializedRepresentation(const QByteArray& data, Error* error = nullptr);
    static bool isValidChildName(const QString& name);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::None; }
    bool isRegularFile() const { return m_kind == Kind::RegularFile; }
    bool isDirectory() const { return m_kind == Kind::Directory; }
    bool isSymbolicLink() const { return m_kind == Kind::SymbolicLink; }

    QString preferredFilename() const { return m_preferredFilename; }
    void setPreferredFilename(const QString& name) { m_preferredFilename = name; }
    // The name the wrapper was last read from or written to (when written updating file names).
    QString filename() const { return m_filename; }
    void setFilename(const QString& name) { m_filename = name; }
    const FileAttributes& fileAttributes() const { return m_attributes; }
    void setFileAttributes(const FileAttributes& attributes) { m_attributes = attributes; }

    const QByteArray& regularFileContents() const { return m_contents; }
    const QString& symbolicLinkDestination() const { return m_linkDestination; }
    const QMap<QString, FileWrapper>& fileWrappers() const { return m_children; }

    // Adds a child under its preferred file name, numbered ("name 2.ext") when that is taken or not a
    // valid name; answers the name used, empty when this is not a directory.
    QString addFileWrapper(const FileWrapper& child);
    QString addRegularFile(const QByteArray& contents, const QString& preferredFilename);
    void removeFileWrapper(const QString& name);

    QByteArray serializedRepresentation() const;

    // Writes the wrapper at path. Atomically: into a temporary item beside path, then put in place with
    // one rename (an existing item there is replaced whole). Otherwise in place: files are overwritten
    // and a directory made to hold exactly the wrapper's children. With updateFilenames, this wrapper and
    // its children take the names they were written under. Settable attributes are applied.
    bool writeToPath(const QString& path, bool atomically, bool updateFilenames, Error* error = nullptr);

    // Same kind, contents, link destination and children (names and attributes aside).
    bool hasSameContents(const FileWrapper& other) const;
    bool operator==(const FileWrapper& other) const;

private:
    Kind m_kind = Kind::None;
    QString m_preferredFilename;
    QString m_filename;
    FileAttributes m_attributes;
    QByteArray m_contents;
    QString m_linkDestination;
    QMap<QString, FileWrapper> m_children;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::FileWrapper)
