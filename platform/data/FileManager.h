#pragma once

#include "platform/core/Error.h"
#include "platform/data/FileAttributes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace platform {

class FileManagerDelegate;

// File operations on paths, with the errors the program shows (platform domain, codes below, the POSIX
// error underneath). Stateless apart from the delegate, so one manager serves every thread.
//
// Moves and removals ask the delegate first. A refusal, or a delegate that throws, is a failed
// operation with OperationRefusedError and a log line; nothing propagates to the caller's event loop.
//
// moveItem checks nothing before the rename: renameat2 with RENAME_NOREPLACE refuses a taken destination
// itself, and only a failure looks at the source to name the culprit.
class FileManager {
public:
    static inline const QString ErrorDomain = QStringLiteral("NSCocoaErrorDomain");
    enum ErrorCode {
        NoSuchFileError = 4,
        FileLockingError = 255,
        ReadUnknownError = 256,
        ReadNoPermissionError = 257,
        ReadInvalidFileNameError = 258,
        ReadNoSuchFileError = 260,
        WriteUnknownError = 512,
        WriteNoPermissionError = 513,
        WriteInvalidFileNameError = 514,
        WriteFileExistsError = 516,
        WriteVolumeReadOnlyError = 642,
        WriteOutOfSpaceError = 640,
        OperationRefusedError = 3072,
    };

    struct DirectoryEntry {
        QString path; // relative to the listed folder
        FileAttributes attributes;
    };

    FileManager() = default;
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // The process-wide manager; its delegate is the program's.
    static FileManager& defaultManager();

    FileManagerDelegate* delegate() const { return m_delegate.load(); }
    // Not owned; clear it before the delegate goes away.
    void setDelegate(FileManagerDelegate* delegate) { m_delegate.store(delegate); }

    // Whether something exists at path (a symbolic link counts by its target; a dangling one does not).
    bool fileExists(const QString& path, bool* isDirectory = nullptr) const;
    // Whether the item's folder lets this user remove it (writable, and the sticky-bit rule).
    bool isDeletableFile(const QString& path) const;

    bool createDirectory(const QString& path, bool withIntermediateDirectories, Error* error = nullptr,
                         const FileAttributes& attributes = {});
    // Writes contents to a new or existing file atomically; attributes are applied afterwards.
    bool createFile(const QString& path, const QByteArray& contents, Error* error = nullptr,
                    const FileAttributes& attributes = {});

    // Fails when the destination exists. Across file systems the item is copied and the source removed.
    bool moveItem(const QString& sourcePath, const QString& destinationPath, Error* error = nullptr);
    // Copies a file, link or whole tree, keeping permissions, dates and user attributes; fails when the
    // destination exists, and leaves nothing behind when it fails part-way.
    bool copyItem(const QString& sourcePath, const QString& destinationPath, Error* error = nullptr);
    // Removes a file, a symbolic link (not its target) or a whole tree.
    bool removeItem(const QString& path, Error* error = nullptr);
    bool createSymbolicLink(const QString& path, const QString& destination, Error* error = nullptr);

    // Names in a folder (no "." or ".."), sorted.
    std::optional<QStringList> contentsOfDirectory(const QString& path, Error* error = nullptr) const;
    // Every path below the folder, relative to it, sorted depth first; symbolic links are not entered.
    std::optional<QStringList> subpathsOfDirectory(const QString& path, Error* error = nullptr) const;
    // One level or the whole tree, each entry with its attributes.
    std::optional<QList<DirectoryEntry>> entriesOfDirectory(const QString& path, bool deep,
                                                            Error* error = nullptr) const;

    // The item's own attributes (a symbolic link's, not its target's).
    std::optional<FileAttributes> attributesOfItem(const QString& path, Error* error = nullptr) const;
    // Sets the fields of attributes that hold values.
    bool setAttributes(const FileAttributes& attributes, const QString& path, Error* error = nullptr);

    // The name to show: the last component, without its extension when that is hidden.
    QString displayName(const QString& path) const;
    // The same for a file whose extension-hidden flag the caller has just read or written, without
    // reading it again.
    QString displayName(const QString& path, bool extensionHidden) const;
    // The bytes the file system stores for a path, and back. Linux keeps names as given, so a name comes
    // back exactly as written (no normalisation); a path holding a NUL character has none (empty).
    QByteArray fileSystemRepresentation(const QString& path) const;
    QString stringWithFileSystemRepresentation(const QByteArray& bytes) const;

    // An error for a failed system call on path, in this manager's domain with the POSIX error beneath.
    static Error errorForPosix(int posixError, const QString& path, bool writing);

private:
    bool askDelegateToMove(const QString& sourcePath, const QString& destinationPath, Error* error);
    bool askDelegateToRemove(const QString& path, Error* error);

    std::atomic<FileManagerDelegate*> m_delegate{nullptr};
};

} // namespace platform
