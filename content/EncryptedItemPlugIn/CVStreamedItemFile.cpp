/*
 * Encrypts and restores large item files in pieces, without holding their contents in memory. It
 * works on the layout of binary property lists: objects, a table of their offsets and a trailer.
 * spliceArchive opens a small archive at a placeholder so that long contents can be written there;
 * collapseArchive does the reverse. Both serve two layers: the file's contents in the snapshot
 * archive, and the ciphertext in the outer dictionary. writeEncryptedFile reads its output back
 * before reporting success. restoreFile decrypts twice, first to check the password and find the
 * contents, then to write them.
 */
#include "content/EncryptedItemPlugIn/CVStreamedItemFile.h"

#include "content/EncryptedItemPlugIn/CVItemEncryption.h"
#include "framework/DataExtensions.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace CVStreamedItemFile {

namespace streaming {

// Six zero bytes, two sizes of one byte and three numbers of eight bytes: 6 + 2 + 24 = 32, as
// tableAndTrailer writes them.
constexpr qint64 TrailerSize = 32;
constexpr qint64 BlockSize = 16;
// How much of the plaintext archive is kept at each end while it streams past: everything but the
// contents of the file lies there.
constexpr qint64 EndSize = 256 * 1024;
// An encrypted item file whose ciphertext is no larger than this is read whole, as before.
constexpr qint64 StreamingThreshold = 1024 * 1024;

// Begins the serialised form of a regular file and is followed by the length in eight bytes.
// restoreFile leaves contents that begin otherwise to the whole-file path.
const QByteArray RegularFileHeader("CVFW\x01\x01", 6);

// The serialised form of an empty regular file: the stand-in for a file's contents in its snapshot.
QByteArray emptyRegularFile()
{
    // The length field is zero. With 6 + 8 = 14 bytes the result stays below the limit of 15 that
    // spliceArchive and collapseArchive set for a placeholder.
    return RegularFileHeader + QByteArray(8, '\0');
}

QByteArray randomPlaceholder()
{
    // Fourteen bytes is the longest placeholder whose length fits in the marker byte. Random bytes
    // are all but certain not to occur elsewhere in the archive, where spliceArchive accepts only
    // a single match.
    return QUuid::createUuid().toRfc4122().left(14);
}

// The smallest width of 1, 2, 4 or 8 bytes that holds value: 255 needs 1, 256 needs 2 and 70000
// needs 4.
int sizeFor(quint64 value)
{
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFULL ? 4 : 8;
}

// Writes the highest byte first, so 300 in two bytes becomes 01 2C. The value has to fit in size
// bytes, as higher bits are dropped.
void appendUnsigned(QByteArray* out, quint64 value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out->append(char((value >> (8 * i)) & 0xFF));
}

// The reverse of appendUnsigned. The caller has to make sure that size bytes are present at the
// position.
quint64 readUnsigned(const QByteArray& bytes, qint64 at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | uchar(bytes.at(at + i));
    return value;
}

// A data object's marker and length, as the property list writer makes it.
QByteArray dataHeader(quint64 length)
{
    // Up to 14 the length sits in the low half of the marker byte; 15 there says that an integer
    // with the length follows. That integer's marker holds its width as a power of two, so a
    // length of 300 gives 4F 11 01 2C.
    QByteArray out;
    if (length < 15) {
        out.append(char(0x40 | length));
        return out;
    }
    out.append(char(0x4F));
    const int size = sizeFor(length);
    out.append(char(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
    appendUnsigned(&out, length, size);
    return out;
}

// refSize, count and top pass through splicing and collapsing unchanged, because no object is
// added, removed or reordered. The width of the offsets and the table's position are worked out
// anew.
struct Trailer {
    int offsetSize = 0;
    int refSize = 0;
    quint64 count = 0;
    quint64 top = 0;
    quint64 tableOffset = 0;
};

std::optional<Trailer> parseTrailer(const QByteArray& bytes, qint64 archiveSize)
{
    if (bytes.size() != TrailerSize)
        return std::nullopt;
    Trailer trailer;
    trailer.offsetSize = uchar(bytes.at(6));
    trailer.refSize = uchar(bytes.at(7));
    trailer.count = readUnsigned(bytes, 8, 8);
    trailer.top = readUnsigned(bytes, 16, 8);
    trailer.tableOffset = readUnsigned(bytes, 24, 8);
    const auto validSize = [](int size) { return size == 1 || size == 2 || size == 4 || size == 8; };
    // The table has to fill the space up to the trailer exactly: in an archive of 1000 bytes with
    // 20 offsets of 2 bytes it must start at 1000 - 32 - 40 = 928. The limit on count bounds the
    // memory a damaged trailer can ask for, and the first 8 bytes belong to the file's signature.
    if (!validSize(trailer.offsetSize) || !validSize(trailer.refSize) || trailer.count == 0 || trailer.count > 100000
        || trailer.tableOffset < 8
        || trailer.tableOffset + trailer.count * quint64(trailer.offsetSize) + TrailerSize != quint64(archiveSize))
        return std::nullopt;
    return trailer;
}

QByteArray tableAndTrailer(const std::vector<quint64>& offsets, const Trailer& trailer, quint64 tableOffset)
{
    QByteArray out;
    // Each object lies before the table, so a width that holds the table's position holds every
    // offset too. It can differ from the old width: an archive growing from 300 to 100000 bytes
    // goes from 2 to 4 bytes per offset.
    const int offsetSize = sizeFor(tableOffset);
    for (quint64 offset : offsets)
        appendUnsigned(&out, offset, offsetSize);
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize));
    out.append(char(trailer.refSize));
    appendUnsigned(&out, trailer.count, 8);
    appendUnsigned(&out, trailer.top, 8);
    appendUnsigned(&out, tableOffset, 8);
    return out;
}

std::vector<quint64> parseOffsets(const QByteArray& table, const Trailer& trailer)
{
    // One offset outside the object area makes the whole result empty. Callers can take that as
    // failure, because parseTrailer refuses a count of zero.
    std::vector<quint64> offsets;
    offsets.reserve(trailer.count);
    for (quint64 i = 0; i < trailer.count; ++i) {
        const quint64 offset = readUnsigned(table, qint64(i) * trailer.offsetSize, trailer.offsetSize);
        if (offset < 8 || offset >= trailer.tableOffset)
            return {};
        offsets.push_back(offset);
    }
    return offsets;
}

bool writeAll(QFile& file, const char* data, qint64 length)
{
    return file.write(data, length) == length;
}

bool writeAll(QFile& file, const QByteArray& data)
{
    return writeAll(file, data.constData(), data.size());
}

RangeReader fileReader(QFile& file)
{
    // The reader keeps a reference, so file must outlive it. A short read gives no result, which
    // spares callers from checking for truncated ranges.
    return [&file](qint64 offset, qint64 length) -> std::optional<QByteArray> {
        if (offset < 0 || length < 0 || !file.seek(offset))
            return std::nullopt;
        QByteArray bytes = file.read(length);
        if (bytes.size() != length)
            return std::nullopt;
        return bytes;
    };
}

// The outer dictionary of an encrypted item file and where its ciphertext lies in the file.
struct OuterFile {
    QString uriRepresentation;
    QString storeIdentifier;
    qint64 ciphertextOffset = -1;
    qint64 ciphertextLength = 0;
};

std::optional<OuterFile> openOuterFile(QFile& file)
{
    const QByteArray placeholder = randomPlaceholder();
    const std::optional<Collapsed> collapsed = collapseArchive(fileReader(file), file.size(), placeholder, StreamingThreshold);
    // A negative offset means that no object was above the threshold. Such a file is left to
    // readEncryptedItemFile.
    if (!collapsed || collapsed->contentOffset < 0)
        return std::nullopt;
    const QVariant root = platform::KeyedUnarchiver::unarchiveObjectWithData(collapsed->smallArchive, platform::KeyedUnarchiver::valueClasses());
    const QVariantMap dictionary = root.toMap();
    const QVariant data = dictionary.value(CVItemEncryption::EncryptedDataKey);
    // Finding the placeholder under the data key proves that the large object cut out was the
    // ciphertext and not some other entry of the archive.
    if (root.metaType().id() != QMetaType::QVariantMap || data.metaType().id() != QMetaType::QByteArray || data.toByteArray() != placeholder)
        return std::nullopt;
    OuterFile outer;
    outer.uriRepresentation = dictionary.value(CVItemEncryption::URIRepresentationStringKey).toString();
    outer.storeIdentifier = dictionary.value(CVItemEncryption::PersistentStoreIdentifierKey).toString();
    outer.ciphertextOffset = collapsed->contentOffset;
    outer.ciphertextLength = collapsed->contentLength;
    return outer;
}

// Decrypts the ciphertext at [offset, offset + length) of file piece by piece, handing each piece of
// plaintext to take; false at a read error, a failed take or a bad padding.
bool decryptRange(QFile& file, qint64 offset, qint64 length, const QString& password,
                  const std::function<bool(const QByteArray&)>& take, bool* badPadding)
{
    *badPadding = false;
    // One cipher runs through all pieces and keeps its state between them, so the range has to be
    // read in order from its start.
    HVNExtensions::StagedCipher cipher(password, HVNExtensions::HVN256BitKeyLength, HVNExtensions::StagedCipher::Direction::Decrypt);
    if (!cipher.isValid() || !file.seek(offset))
        return false;
    QByteArray input;
    QByteArray output;
    for (qint64 done = 0; done < length;) {
        input.resize(std::min<qint64>(HVNExtensions::HVNChunkSize, length - done));
        if (file.read(input.data(), input.size()) != input.size())
            return false;
        done += input.size();
        output.resize(0);
        // Pieces are handed on before the padding has been checked. With a wrong password they are
        // meaningless, so nothing that take collects may be relied on until this function has
        // returned true.
        if (!cipher.update(input, &output) || !take(output))
            return false;
    }
    output.resize(0);
    // Only this failure sets badPadding, by which restoreFile tells a wrong password from a read
    // or write error.
    if (!cipher.finish(&output)) {
        *badPadding = true;
        return false;
    }
    return take(output);
}

platform::Error decryptionError()
{
    return platform::Error::make(CVItemEncryption::ErrorDomain, CVItemEncryption::DecryptionFailed,
        QStringLiteral("Invalid password. Unable to decrypt the data."));
}

} // namespace streaming

using namespace streaming;

std::optional<Splice> spliceArchive(const QByteArray& smallArchive, const QByteArray& placeholder, qint64 contentLength)
{
    if (placeholder.isEmpty() || placeholder.size() >= 15 || contentLength < 0 || smallArchive.size() < 8 + TrailerSize
        || !smallArchive.startsWith("bplist00"))
        return std::nullopt;
    const std::optional<Trailer> trailer = parseTrailer(smallArchive.right(TrailerSize), smallArchive.size());
    if (!trailer)
        return std::nullopt;
    const QByteArray needle = dataHeader(quint64(placeholder.size())) + placeholder;
    // The placeholder, with its header, must occur exactly once and before the offset table; with
    // two matches the place for the contents would be ambiguous.
    const qint64 at = smallArchive.indexOf(needle);
    if (at < 0 || smallArchive.indexOf(needle, at + 1) >= 0 || quint64(at) + needle.size() > trailer->tableOffset)
        return std::nullopt;
    std::vector<quint64> offsets = parseOffsets(smallArchive.mid(qint64(trailer->tableOffset), qint64(trailer->count) * trailer->offsetSize), *trailer);
    // The match also has to start where an object starts, so equal bytes in the middle of another
    // object are refused.
    if (offsets.empty() || std::find(offsets.begin(), offsets.end(), quint64(at)) == offsets.end())
        return std::nullopt;
    const QByteArray header = dataHeader(quint64(contentLength));
    // With a placeholder of 14 bytes and contents of 1000000 bytes, the header takes 6 bytes and
    // the needle 15, so delta is 6 + 1000000 - 15 = 999991. Objects behind the placeholder and the
    // table move by that much; those before it stay.
    const qint64 delta = header.size() + contentLength - needle.size();
    for (quint64& offset : offsets)
        if (offset > quint64(at))
            offset += delta;
    const qint64 after = at + needle.size();
    Splice splice;
    // The prefix ends right after the header of the contents, and the suffix begins with what
    // followed the placeholder. The caller must write exactly contentLength bytes between them, or
    // the offsets point at the wrong places.
    splice.prefix = smallArchive.left(at) + header;
    splice.suffix = smallArchive.mid(after, qint64(trailer->tableOffset) - after)
        + tableAndTrailer(offsets, *trailer, trailer->tableOffset + delta);
    return splice;
}

std::optional<Collapsed> collapseArchive(const RangeReader& read, qint64 size, const QByteArray& placeholder, qint64 threshold)
{
    if (size < 8 + TrailerSize || placeholder.isEmpty() || placeholder.size() >= 15)
        return std::nullopt;
    // All access goes through read, so the same code serves a file on disk and the two ends of a
    // decrypted archive. A range that read cannot supply ends the attempt without a result.
    const std::optional<QByteArray> magic = read(0, 8);
    const std::optional<QByteArray> trailerBytes = read(size - TrailerSize, TrailerSize);
    if (!magic || *magic != "bplist00" || !trailerBytes)
        return std::nullopt;
    const std::optional<Trailer> trailer = parseTrailer(*trailerBytes, size);
    if (!trailer)
        return std::nullopt;
    const std::optional<QByteArray> table = read(qint64(trailer->tableOffset), qint64(trailer->count) * trailer->offsetSize);
    if (!table)
        return std::nullopt;
    std::vector<quint64> offsets = parseOffsets(*table, *trailer);
    if (offsets.empty())
        return std::nullopt;
    // Objects carry no total length here, so each is taken to run to the next offset, or to the
    // table for the last one. This needs a sorted copy; offsets keeps its own order, because the
    // position in the table is the object's number.
    std::vector<quint64> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    // The one object longer than threshold, which must be data.
    std::optional<quint64> large;
    quint64 largeEnd = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const quint64 end = i + 1 < sorted.size() ? sorted[i + 1] : trailer->tableOffset;
        if (end - sorted[i] <= quint64(threshold))
            continue;
        // Only one object can be cut out, so a second large one ends the attempt.
        if (large)
            return std::nullopt;
        large = sorted[i];
        largeEnd = end;
    }
    Collapsed collapsed;
    // With no large object the archive is returned whole if it is within the threshold, and
    // contentOffset is left unset, which callers test for. An archive made large by many small
    // objects is refused.
    if (!large) {
        if (size > threshold)
            return std::nullopt;
        const std::optional<QByteArray> whole = read(0, size);
        if (!whole)
            return std::nullopt;
        collapsed.smallArchive = *whole;
        return collapsed;
    }
    // Ten bytes cover the longest header: marker, integer marker and eight bytes of length. A high
    // half of 4 in the first byte marks data; other kinds of object are refused.
    const std::optional<QByteArray> head = read(qint64(*large), std::min<qint64>(10, qint64(largeEnd - *large)));
    if (!head || head->size() < 2 || (uchar(head->at(0)) & 0xF0) != 0x40)
        return std::nullopt;
    quint64 length = uchar(head->at(0)) & 0x0F;
    qint64 headerLength = 1;
    if (length == 0x0F) {
        const uchar marker = uchar(head->at(1));
        // The low half is the exponent of the width: a marker of 12 hex means 4 bytes of length
        // and a header of 6 bytes in all.
        const int bytes = 1 << (marker & 0x0F);
        if ((marker & 0xF0) != 0x10 || bytes > 8 || head->size() < 2 + bytes)
            return std::nullopt;
        length = readUnsigned(*head, 2, bytes);
        headerLength = 2 + bytes;
    }
    const quint64 contentStart = *large + quint64(headerLength);
    // The stated length must fit into the space up to the next object, so damaged bytes cannot
    // make the contents reach beyond it.
    if (length > largeEnd - contentStart)
        return std::nullopt;
    const quint64 contentEnd = contentStart + length;
    // When restoreFile calls, both ranges must lie within the kept ends of the plaintext,
    // otherwise read refuses them.
    const std::optional<QByteArray> before = read(0, qint64(*large));
    const std::optional<QByteArray> after = read(qint64(contentEnd), qint64(trailer->tableOffset - contentEnd));
    if (!before || !after)
        return std::nullopt;
    const QByteArray needle = dataHeader(quint64(placeholder.size())) + placeholder;
    // The reverse of the shift in spliceArchive: for 2000000 bytes of contents it is 6 + 2000000 -
    // 15 = 1999991, taken off each offset behind the large object. contentOffset and contentLength
    // still refer to the archive as it was read.
    const qint64 delta = qint64(headerLength) + qint64(length) - needle.size();
    for (quint64& offset : offsets)
        if (offset > *large)
            offset -= delta;
    collapsed.smallArchive = *before + needle + *after + tableAndTrailer(offsets, *trailer, trailer->tableOffset - delta);
    collapsed.contentOffset = qint64(contentStart);
    collapsed.contentLength = qint64(length);
    return collapsed;
}

// Writes two nested archives in one pass: outer prefix, encrypted inner archive, outer suffix.
// Lengths and offsets stand ahead of the data they describe or depend on its size, so both sizes
// are computed from the source's size before the first byte goes out and are compared with the
// real counts at the end.
bool writeEncryptedFile(const QString& sourcePath, const CVDualForkFile& attributes, const QString& password,
                        const QString& uriRepresentation, const QString& storeIdentifier,
                        const QString& destinationPath, platform::Error* error)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        platform::setError(error, platform::FileManager::errorForPosix(EACCES, sourcePath, false));
        return false;
    }
    const qint64 fileSize = source.size();
    const QByteArray contentsHeader = [&] {
        QByteArray header = RegularFileHeader;
        appendUnsigned(&header, quint64(fileSize), 8);
        return header;
    }();
    // The empty regular file in the archived attributes is the placeholder. In its place go the 14
    // bytes of header and the file's bytes, so a file of 1000000 bytes makes contents of 1000014.
    const std::optional<Splice> inner = spliceArchive(attributes.archivedData(), emptyRegularFile(), contentsHeader.size() + fileSize);
    if (!inner)
        return false;
    const qint64 plaintextSize = inner->prefix.size() + contentsHeader.size() + fileSize + inner->suffix.size();
    if (plaintextSize > CVDualForkFile::MaximumEncryptedArchiveSize)
        return false;
    // Padding adds 1 to 16 bytes: 100 bytes of plaintext become 112, and 96 become 112 as well,
    // because a full last block still gets a block of padding.
    const qint64 ciphertextSize = BlockSize * (plaintextSize / BlockSize + 1);
    const QByteArray placeholder = randomPlaceholder();
    const QVariantMap dictionary { { CVItemEncryption::URIRepresentationStringKey, uriRepresentation },
                                   { CVItemEncryption::PersistentStoreIdentifierKey, storeIdentifier },
                                   { CVItemEncryption::EncryptedDataKey, placeholder } };
    const std::optional<Splice> outer = spliceArchive(platform::KeyedArchiver::archivedDataWithRootObject(dictionary), placeholder, ciphertextSize);
    if (!outer)
        return false;

    QFile destination(destinationPath);
    // NewOnly refuses a path that exists, so the removals below can only hit the file made by this
    // call.
    if (!destination.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        platform::setError(error, platform::FileManager::errorForPosix(EEXIST, destinationPath, true));
        return false;
    }
    HVNExtensions::StagedCipher cipher(password, HVNExtensions::HVN256BitKeyLength, HVNExtensions::StagedCipher::Direction::Encrypt);
    QCryptographicHash written(QCryptographicHash::Sha256);
    qint64 plaintextCount = 0;
    qint64 ciphertextCount = 0;
    QByteArray output;
    // The digest is taken over the plaintext, since that is what decrypting the finished file has
    // to reproduce. output is emptied each time because the cipher's bytes are written out piece
    // by piece.
    const auto encrypt = [&](const char* data, qint64 length) {
        written.addData(QByteArrayView(data, length));
        plaintextCount += length;
        output.resize(0);
        if (!cipher.update(data, length, &output))
            return false;
        ciphertextCount += output.size();
        return writeAll(destination, output);
    };
    bool ok = cipher.isValid() && writeAll(destination, outer->prefix)
        && encrypt(inner->prefix.constData(), inner->prefix.size())
        && encrypt(contentsHeader.constData(), contentsHeader.size());
    QByteArray buffer;
    for (qint64 done = 0; ok && done < fileSize;) {
        buffer.resize(std::min<qint64>(HVNExtensions::HVNChunkSize, fileSize - done));
        // A file that shrinks or grows while it is read fails the counts below.
        const qint64 got = source.read(buffer.data(), buffer.size());
        // A read may return less than asked for, and done advances by what came. No bytes or an
        // error ends the loop with ok false.
        ok = got > 0 && encrypt(buffer.constData(), got);
        done += got;
    }
    // The loop stops at the size measured at the start, so only atEnd notices bytes added to the
    // source since then.
    ok = ok && source.atEnd() && encrypt(inner->suffix.constData(), inner->suffix.size());
    if (ok) {
        output.resize(0);
        // finish gives the padded last block, which must be written before the outer suffix and
        // belongs to the ciphertext count.
        ok = cipher.finish(&output) && writeAll(destination, output);
        ciphertextCount += output.size();
    }
    // The outer suffix is written only if both counts match the sizes its offsets were computed
    // from. fsync brings the data to the disk before the caller renames the file into place.
    ok = ok && plaintextCount == plaintextSize && ciphertextCount == ciphertextSize && writeAll(destination, outer->suffix)
        && destination.flush() && ::fsync(destination.handle()) == 0;
    destination.close();
    if (!ok || destination.error() != QFileDevice::NoError) {
        QFile::remove(destinationPath);
        platform::setError(error, platform::Error::make(CVItemEncryption::ErrorDomain, CVItemEncryption::EncryptionWriteDataFailed,
            QStringLiteral("The encrypted file could not be written.")));
        return false;
    }

    // The file as the disk holds it must give back the plaintext byte for byte.
    QFile reread(destinationPath);
    // Stays empty for ciphertext up to the streaming threshold, which openOuterFile does not
    // accept; the other branch below then reads the file whole.
    std::optional<OuterFile> check;
    if (reread.open(QIODevice::ReadOnly))
        check = openOuterFile(reread);
    QCryptographicHash decrypted(QCryptographicHash::Sha256);
    bool badPadding = false;
    if (check) {
        // The names and the ciphertext length are compared directly, the contents by digest, so
        // that no second copy of a large file is needed in memory.
        ok = check->uriRepresentation == uriRepresentation && check->storeIdentifier == storeIdentifier
            && check->ciphertextLength == ciphertextSize
            && decryptRange(reread, check->ciphertextOffset, check->ciphertextLength, password,
                            [&](const QByteArray& piece) { decrypted.addData(piece); return true; }, &badPadding);
    } else {
        // A small file is read back whole.
        const std::optional<CVItemEncryption::EncryptedItemFile> small = CVItemEncryption::readEncryptedItemFile(destinationPath);
        const std::optional<QByteArray> plaintext = small
            ? HVNExtensions::stagedDecryptUsingPassword(small->encryptedData, password, HVNExtensions::HVN256BitKeyLength)
            : std::nullopt;
        ok = plaintext && small->uriRepresentation == uriRepresentation && small->storeIdentifier == storeIdentifier
            && small->encryptedData.size() == ciphertextSize;
        if (ok)
            decrypted.addData(*plaintext);
    }
    ok = ok && decrypted.result() == written.result();
    reread.close();
    if (!ok) {
        QFile::remove(destinationPath);
        platform::setError(error, platform::Error::make(CVItemEncryption::ErrorDomain, CVItemEncryption::EncryptionWriteDataFailed,
            QStringLiteral("The encrypted file does not read back as it was written.")));
    }
    return ok;
}

bool readIdentifiers(const QString& encryptedPath, QString* uriRepresentation, QString* storeIdentifier)
{
    QFile file(encryptedPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // No password is needed, as the names lie outside the ciphertext. The two results are set only
    // on success.
    const std::optional<OuterFile> outer = openOuterFile(file);
    if (!outer)
        return false;
    *uriRepresentation = outer->uriRepresentation;
    *storeIdentifier = outer->storeIdentifier;
    return true;
}

Outcome restoreFile(const QString& encryptedPath, const QString& password, const QString& destinationPath,
                    CVDualForkFile* snapshot, platform::Error* error)
{
    QFile file(encryptedPath);
    // This answer sends the caller to the whole-file path, which then reports why the file cannot
    // be read.
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::NotStreamable;
    const std::optional<OuterFile> outer = openOuterFile(file);
    if (!outer)
        return Outcome::NotStreamable;
    // Padded ciphertext is a whole number of blocks, so another length cannot decrypt and is
    // reported like a wrong password.
    if (outer->ciphertextLength % BlockSize != 0) {
        platform::setError(error, decryptionError());
        return Outcome::WrongPassword;
    }

    // First pass: the ends of the plaintext archive, and the padding check.
    QByteArray head;
    QByteArray tail;
    qint64 plaintextSize = 0;
    bool badPadding = false;
    const bool decrypted = decryptRange(file, outer->ciphertextOffset, outer->ciphertextLength, password,
        [&](const QByteArray& piece) {
            if (head.size() < EndSize)
                head.append(piece.left(EndSize - head.size()));
            // tail may grow to twice EndSize before it is cut back to the last EndSize bytes. That
            // avoids moving its bytes at each piece and still keeps at least EndSize of them for a
            // long archive.
            tail.append(piece);
            if (tail.size() > 2 * EndSize)
                tail.remove(0, tail.size() - EndSize);
            plaintextSize += piece.size();
            return true;
        }, &badPadding);
    if (!decrypted) {
        if (badPadding) {
            platform::setError(error, decryptionError());
            return Outcome::WrongPassword;
        }
        return Outcome::Failed;
    }
    // The plaintext position of the first byte in tail. A range is served only if it lies wholly
    // in head or wholly in tail; one that reaches into the dropped middle gives no result, and
    // collapseArchive then fails.
    const qint64 tailStart = plaintextSize - tail.size();
    const RangeReader ends = [&](qint64 offset, qint64 length) -> std::optional<QByteArray> {
        if (offset >= 0 && length >= 0 && offset + length <= head.size())
            return head.mid(offset, length);
        if (offset >= tailStart && offset + length <= plaintextSize)
            return tail.mid(offset - tailStart, length);
        return std::nullopt;
    };
    // At half of EndSize, 128 KiB, the file's contents stand out as the large object, while the
    // objects before and after them still have to fit into the kept ends.
    const std::optional<Collapsed> inner = collapseArchive(ends, plaintextSize, emptyRegularFile(), EndSize / 2);
    if (inner && inner->contentOffset < 0)
        return Outcome::NotStreamable;
    // A wrong password that slips past the padding check gives bytes that are no snapshot archive.
    std::optional<CVDualForkFile> attributes = inner
        ? CVDualForkFile::fromArchivedData(inner->smallArchive, nullptr, CVDualForkFile::MaximumEncryptedArchiveSize)
        : std::nullopt;
    if (!attributes) {
        platform::setError(error, decryptionError());
        return Outcome::WrongPassword;
    }
    // The length stored in the header has to agree with the object around it: contents of 1000014
    // bytes must state 1000000, which is 14 less.
    const QByteArray contentsHeader = head.mid(inner->contentOffset, RegularFileHeader.size() + 8);
    if (contentsHeader.size() != RegularFileHeader.size() + 8 || !contentsHeader.startsWith(RegularFileHeader)
        || readUnsigned(contentsHeader, RegularFileHeader.size(), 8) != quint64(inner->contentLength - contentsHeader.size()))
        return Outcome::NotStreamable; // a package: read whole
    const qint64 contentsStart = inner->contentOffset + contentsHeader.size();
    const qint64 contentsEnd = inner->contentOffset + inner->contentLength;

    // Second pass: the file's bytes into the file the snapshot makes.
    if (!attributes->writeToPath(destinationPath, error))
        return Outcome::Failed;
    QFile destination(destinationPath);
    // The snapshot was archived with an empty file in place of the contents, so writeToPath has
    // made an empty file. Appending fills it without creating it anew.
    bool ok = destination.open(QIODevice::WriteOnly | QIODevice::Append);
    qint64 position = 0;
    ok = ok && decryptRange(file, outer->ciphertextOffset, outer->ciphertextLength, password,
        [&](const QByteArray& piece) {
            // Writes only the part of the piece that overlaps the contents. If they start at 500
            // and the first piece covers 0 to 1000, bytes 500 to 1000 are written. position has
            // already moved on when the pointer is computed, hence the subtraction of the piece's
            // size.
            const qint64 from = std::max(position, contentsStart);
            const qint64 to = std::min(position + piece.size(), contentsEnd);
            position += piece.size();
            return from >= to || writeAll(destination, piece.constData() + (from - (position - piece.size())), to - from);
        }, &badPadding);
    ok = ok && destination.flush() && ::fsync(destination.handle()) == 0;
    destination.close();
    // The size on disk must equal the length of the contents, so an incomplete copy is deleted and
    // not passed on.
    if (!ok || destination.error() != QFileDevice::NoError || QFileInfo(destinationPath).size() != contentsEnd - contentsStart) {
        QFile::remove(destinationPath);
        platform::setError(error, platform::Error::make(QStringLiteral("CVDualForkFileErrorDomain"), 10001,
            QStringLiteral("Unable to restore data fork.")));
        return Outcome::Failed;
    }
    // Appending changed the modification date, so the dates are set after the file has been
    // closed.
    platform::FileAttributes dates;
    dates.creationDate = attributes->originalDateCreated();
    dates.modificationDate = attributes->originalDateModified();
    platform::FileManager::defaultManager().setAttributes(dates, destinationPath);
    *snapshot = *attributes;
    return Outcome::Restored;
}

} // namespace CVStreamedItemFile
