#pragma once

#include "model/CVDualForkFile.h"
#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Encrypted item files of regular files, written and read in pieces so that a large file is never held
// whole in memory: the same bytes as the whole-buffer form (a keyed archive around the staged cipher of
// the keyed archive of the file's snapshot).
//
// Both archives are binary property lists in which the large value is one data object. The small part
// of each archive (everything but that object's bytes) is made by the ordinary archiver around a short
// stand-in and then spliced: the stand-in's object becomes the real one's header, the objects after it
// move by the difference and the offset table and trailer are written for the real size. Reading goes
// the other way: the large data object is cut back to the stand-in, and the small archive that results
// is decoded and checked by the ordinary unarchiver.
namespace CVStreamedItemFile {

// Reads length bytes at offset; none when they cannot be read.
using RangeReader = std::function<std::optional<QByteArray>(qint64 offset, qint64 length)>;

struct Splice {
    QByteArray prefix; // up to and including the large data object's header
    QByteArray suffix; // the objects after it, the offset table and the trailer
};
// The archive smallArchive would be had its one data object holding placeholder (under 15 bytes) held
// contentLength bytes instead; none when the placeholder is not found exactly once.
std::optional<Splice> spliceArchive(const QByteArray& smallArchive, const QByteArray& placeholder, qint64 contentLength);

struct Collapsed {
    QByteArray smallArchive;   // with the large data object's bytes replaced by the placeholder
    qint64 contentOffset = -1; // where that object's bytes lie in the archive; -1 when none is large
    qint64 contentLength = 0;
};
// Cuts the one data object longer than threshold out of the archive of size bytes that read serves; an
// archive with none is read whole (when it is no larger than threshold). None for what is no such archive.
std::optional<Collapsed> collapseArchive(const RangeReader& read, qint64 size, const QByteArray& placeholder,
                                         qint64 threshold);

// Writes the encrypted item file of the regular file at sourcePath to destinationPath (a new name),
// reads it back and decrypts it again: true only when the file as written gives back what was read.
bool writeEncryptedFile(const QString& sourcePath, const CVDualForkFile& attributes, const QString& password,
                        const QString& uriRepresentation, const QString& storeIdentifier,
                        const QString& destinationPath, platform::Error* error);

// The object URI and store identifier of a large encrypted item file, read without its ciphertext; false
// for a file that is small enough to read whole or no encrypted item file.
bool readIdentifiers(const QString& encryptedPath, QString* uriRepresentation, QString* storeIdentifier);

enum class Outcome { Restored, WrongPassword, NotStreamable, Failed };
// Restores the regular file inside the encrypted item file at encryptedPath to destinationPath with its
// attributes; *snapshot receives them (the snapshot's contents are left empty). NotStreamable for a file
// whose snapshot is no regular file or that is small enough to read whole: nothing is written then. A
// password is taken for right only when the decrypted archive decodes as a snapshot.
Outcome restoreFile(const QString& encryptedPath, const QString& password, const QString& destinationPath,
                    CVDualForkFile* snapshot, platform::Error* error);

} // namespace CVStreamedItemFile
