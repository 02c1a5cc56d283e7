#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Folder creation and content checksums for the file system.
namespace HVNExtensions {

// Creates every missing folder of path, component by component, with default permissions. Fails when a
// component exists as something other than a folder (nothing is created below it) or cannot be made.
bool createDirectoryRecursivelyAtPath(const QString& path);

// An MD5 checksum of what is at path, for comparing two files' contents: none when nothing is there, it
// cannot be read, or it is neither a regular file nor a package (a plain folder, a named pipe, a device);
// for a file package, the checksum of the package's serialized file wrapper.
std::optional<QByteArray> checksumForFileAtPath(const QString& path);

} // namespace HVNExtensions
