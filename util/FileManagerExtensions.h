#pragma once

#include "platform/core/Error.h"

#include <QString>

#include <optional>

// The file tests, comments, sizes, renames, the temporary folder, the trash and the copy that keeps the
// creation date, as the library store, the importers and the folder watcher use them on item files.
// No state; every function works on the path it is given, on the default file manager, from any thread.
namespace HSExtensions {

// The extended attribute that holds a file's comment, shared with the desktop's file managers.
inline const QString CommentAttribute = QStringLiteral("user.xdg.comment");

// Whether something exists at path (following a link), is a directory and is no package.
bool isDirectoryAtPath(const QString& path);
// Sets whether the file manager shows path's name without its extension.
bool setExtensionHidden(bool hidden, const QString& path);
// Whether the name begins with "." or the item is marked invisible.
bool isHiddenFileAtPath(const QString& path);
// Whether path holds a link file (the program's stand-in for an alias) or a symbolic link to something
// that exists.
bool isAliasAtPath(const QString& path);
// The cleaned path of what the link file or symbolic link at path leads to (through chains of links);
// empty when it leads nowhere, to itself, or path is no link.
QString originalPathForAliasAtPath(const QString& path);
// Whether path lies inside a trash.
bool isPathInTrash(const QString& path);
// Whether two paths name one item: equal once cleaned, or leading to one existing file through links.
// An empty path names nothing.
bool pathsNameSameItem(const QString& a, const QString& b);

// The kind shown for files with the extension ("pdf"), or for the four-character type code spelt in
// single quotes ("'PDF '"); a null string when the type is unknown.
QString kindStringForExtension(const QString& extension);

// Renames folder/oldName to folder/newName. Both must be single names. A change of case alone goes
// through a free temporary name in the same folder, so a file system that ignores case takes it too and
// the item never leaves its folder (if the second step fails it gets its old name back). Failures are
// logged; error receives the move's error.
bool renameFile(const QString& oldName, const QString& folderPath, const QString& newName,
                platform::Error* error = nullptr);

// The program's private temporary folder (mode 0700, created when missing); empty, with a log line,
// when none can be made.
QString temporaryDirectoryForApplication();

// The file's comment (user.xdg.comment). Setting on a path where nothing exists does nothing; a file
// system without extended attributes gives a log line. Reading answers a null string when there is no
// comment or it cannot be read.
void setComment(const QString& comment, const QString& path);
QString commentForPath(const QString& path);

// Whether the item is marked busy (being written by the program that marked it).
bool itemIsBusyAtPath(const QString& path);

// Bytes the item takes: 0 when nothing is there; for a package the sum over everything inside it (each
// file once); for a symbolic link the link's own length; for a file its length in bytes; 0 for a
// plain folder. Unknown (nullopt) when the item cannot be examined, so an unknown size is never shown
// or added up as a number.
std::optional<quint64> sizeForFileAtPath(const QString& path);

// Moves the item into the trash. An item that is not there fails with code -1 in the Cocoa domain; a
// failed move answers the trash's error.
bool moveItemAtPathToTrash(const QString& path, platform::Error* error = nullptr);

// Copies like the file manager (failing when the destination exists) and gives the copy the source's
// creation date. A date that cannot be set is logged; the copy still succeeds.
bool workaroundCopyItemAtPath(const QString& sourcePath, const QString& destinationPath,
                              platform::Error* error = nullptr);

// The regular file at sourcePath copied through its opened descriptor to a new file at destinationPath
// (none may stand there), as workaroundCopyItemAtPath copies a file: contents, permissions, access and
// modification times, user attributes and the creation date. NotRegular when sourcePath cannot be opened
// as a regular file (nothing is made: the caller copies it the general way, which reports why); Failed
// with the error when the copy could not be made whole (nothing is left at destinationPath); Copied with
// the number of bytes copied.
enum class RegularFileCopy { Copied, NotRegular, Failed };
RegularFileCopy copyRegularFileAtPath(const QString& sourcePath, const QString& destinationPath, quint64* size,
                                      platform::Error* error = nullptr);

} // namespace HSExtensions
