#include "content/EncryptedItemPlugIn/CVStreamedItemFile.h"

#include "content/EncryptedItemPlugIn/CVItemEncryption.h"
#include "framework/DataExtensions.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileWrapper.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace CVStreamedItemFile {

namespace streaming {

constexpr qint64 TrailerSize = 32;
constexpr qint64 BlockSize = 16;
// How much of the plaintext archive is kept at each end while it streams past: everything but the
// contents of the file lies there.
constexpr qint64 EndSize = 256 * 1024;
// An encrypted item file whose ciphertext is no larger than this is read whole, as before.
constexpr qint64 StreamingThreshold = 1024 * 1024;

// The serialised form of an empty regular file: the stand-in for a file's contents in its snapshot.
QByteArray emptyRegularFile()
{
    return QByteArray("CVFW\x01\x01", 6) + QByteArray(8, '\0');
}

QByteArray randomPlaceholder()
{
    return QUuid::createUuid().toRfc4122().left(14);
}

int sizeFor(quint64 value)
{
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFULL ? 4 : 8;
}

void appendUnsigned(QByteArray* out, quint64 value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out->append(char((value >> (8 * i)) & 0xFF));
}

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
    if (!validSize(trailer.offsetSize) || !validSize(trailer.refSize) || trailer.count == 0 || trailer.count > 100000
        || trailer.tableOffset < 8
        || trailer.tableOffset + trailer.count * quint64(trailer.offsetSize) + TrailerSize != quint64(archiveSize))
        return std::nullopt;
    return trailer;
}

QByteArray tableAndTrailer(const std::vector<quint64>& offsets, const Trailer& trailer, quint64 tableOffset)
{
    QByteArray out;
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
    return [&file](qint64 offset, qint64 length) -> std::optional<QByteArray> {
        if (offset < 0 || length < 0 || !file.seek(offset))
            return std::nullopt;
        QByteArray bytes = file.read(length);
        if (bytes.size() != length)
            return std::nullopt;
        return bytes;
    };
}

// The serialised contents of a snapshot (the file wrapper's form: "CVFW", version 1, then one node: a
// regular file is kind 1, its 8-byte length and its bytes; a folder kind 2, its 4-byte count and each
// child's 4-byte name length, UTF-8 name and node, in name order) as a list of pieces to stream: the
// bytes of each piece, then the contents of the file it names, if any.
struct ContentsPiece {
    QByteArray bytes;
    QString file;
    qint64 fileSize = 0;
};

struct ContentsPlan {
    std::vector<ContentsPiece> pieces;
    qint64 size = 0;
};

platform::Error contentsError(const QString& path, const QString& reason)
{
    platform::Error error = platform::Error::make(CVItemEncryption::ErrorDomain, CVItemEncryption::EncryptionFailed,
                                                  QStringLiteral("Unable to encrypt the data."), reason);
    error.setFilePath(path);
    return error;
}

bool planNode(const QString& path, int depth, QByteArray* pending, ContentsPlan* plan, platform::Error* error)
{
    if (depth > platform::FileWrapper::MaximumDepth) {
        platform::setError(error, contentsError(path, QStringLiteral("The folder is nested too deeply.")));
        return false;
    }
    platform::FileManager& manager = platform::FileManager::defaultManager();
    const std::optional<platform::FileAttributes> attributes = manager.attributesOfItem(path, error);
    if (!attributes)
        return false;
    if (attributes->type == platform::FileAttributes::Type::Regular) {
        const qint64 size = qint64(attributes->size.value_or(0));
        pending->append(char(1));
        appendUnsigned(pending, quint64(size), 8);
        plan->pieces.push_back({*pending, path, size});
        plan->size += pending->size() + size;
        pending->clear();
        return true;
    }
    if (attributes->type != platform::FileAttributes::Type::Directory) {
        // A link inside a package could point anywhere: its snapshot would never be restored.
        platform::setError(error, contentsError(path, QStringLiteral("The package holds something other than files and folders.")));
        return false;
    }
    const std::optional<QStringList> names = manager.contentsOfDirectory(path, error);
    if (!names)
        return false;
    pending->append(char(2));
    appendUnsigned(pending, quint64(names->size()), 4);
    for (const QString& name : *names) {
        const QByteArray encoded = name.toUtf8();
        if (!platform::FileWrapper::isValidChildName(name) || QString::fromUtf8(encoded) != name) {
            platform::setError(error, contentsError(path, QStringLiteral("The package holds an invalid file name.")));
            return false;
        }
        appendUnsigned(pending, quint64(encoded.size()), 4);
        pending->append(encoded);
        if (!planNode(path + QLatin1Char('/') + name, depth + 1, pending, plan, error))
            return false;
    }
    return true;
}

std::optional<ContentsPlan> planContents(const QString& path, platform::Error* error)
{
    ContentsPlan plan;
    QByteArray pending("CVFW\x01", 5);
    if (!planNode(path, 0, &pending, &plan, error))
        return std::nullopt;
    if (!pending.isEmpty()) {
        plan.pieces.push_back({pending, QString(), 0});
        plan.size += pending.size();
    }
    return plan;
}

// Writes serialised snapshot contents (a file or a package tree) at a new path as their bytes arrive,
// checking them as the unarchiver does: valid names, each once, no links, not nested too deeply, and
// nothing after the last node.
class ContentsWriter {
public:
    explicit ContentsWriter(QString root) : m_root(std::move(root)) {}

    bool take(const char* data, qint64 length)
    {
        while (length > 0 && !m_failed) {
            if (m_done)
                return fail();
            if (m_expect == Expect::FileBytes) {
                const qint64 part = std::min<qint64>(length, qint64(m_fileRemaining));
                if (!writeAll(m_file, data, part))
                    return fail();
                data += part;
                length -= part;
                m_fileRemaining -= quint64(part);
                if (m_fileRemaining == 0 && !closeFile())
                    return fail();
                continue;
            }
            const qint64 part = std::min<qint64>(length, m_need - m_field.size());
            m_field.append(data, part);
            data += part;
            length -= part;
            if (m_field.size() == m_need && !takeField())
                return fail();
        }
        return !m_failed;
    }
    bool finish() const { return m_done && !m_failed; }

private:
    enum class Expect { Magic, Kind, FileSize, FileBytes, ChildCount, NameLength, Name };
    struct Folder {
        QString path;
        quint64 remaining = 0;
    };

    bool fail()
    {
        m_failed = true;
        m_file.close();
        return false;
    }
    void expect(Expect what, qint64 need)
    {
        m_expect = what;
        m_need = need;
        m_field.clear();
    }
    bool closeFile()
    {
        const bool ok = m_file.flush() && ::fsync(m_file.handle()) == 0;
        m_file.close();
        return ok && m_file.error() == QFileDevice::NoError && nodeDone();
    }
    // The node just read is whole: the next child of the folder it is in, or the end.
    bool nodeDone()
    {
        while (!m_folders.empty() && m_folders.back().remaining == 0)
            m_folders.pop_back();
        if (m_folders.empty()) {
            m_done = true;
            m_field.clear();
            return true;
        }
        --m_folders.back().remaining;
        expect(Expect::NameLength, 4);
        return true;
    }
    bool takeField()
    {
        switch (m_expect) {
        case Expect::Magic:
            if (m_field != QByteArray("CVFW\x01", 5))
                return false;
            m_path = m_root;
            expect(Expect::Kind, 1);
            return true;
        case Expect::Kind:
            if (m_field.at(0) == char(1)) {
                expect(Expect::FileSize, 8);
                return true;
            }
            if (m_field.at(0) == char(2) && m_folders.size() < size_t(platform::FileWrapper::MaximumDepth)) {
                expect(Expect::ChildCount, 4);
                return true;
            }
            return false;
        case Expect::FileSize: {
            m_fileRemaining = readUnsigned(m_field, 0, 8);
            m_file.setFileName(m_path);
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return false;
            expect(Expect::FileBytes, 0);
            return m_fileRemaining > 0 || closeFile();
        }
        case Expect::ChildCount:
            if (::mkdir(QFile::encodeName(m_path).constData(), 0777) != 0)
                return false;
            m_folders.push_back({m_path, readUnsigned(m_field, 0, 4)});
            return nodeDone();
        case Expect::NameLength: {
            const quint64 length = readUnsigned(m_field, 0, 4);
            if (length == 0 || length > 255)
                return false;
            expect(Expect::Name, qint64(length));
            return true;
        }
        case Expect::Name: {
            const QString name = QString::fromUtf8(m_field);
            if (!platform::FileWrapper::isValidChildName(name) || name.toUtf8() != m_field)
                return false;
            m_path = m_folders.back().path + QLatin1Char('/') + name;
            expect(Expect::Kind, 1);
            return true;
        }
        case Expect::FileBytes:
            break;
        }
        return false;
    }

    QString m_root;
    QString m_path;
    Expect m_expect = Expect::Magic;
    QByteArray m_field;
    qint64 m_need = 5;
    std::vector<Folder> m_folders;
    QFile m_file;
    quint64 m_fileRemaining = 0;
    bool m_done = false;
    bool m_failed = false;
};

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
    if (!collapsed || collapsed->contentOffset < 0)
        return std::nullopt;
    const QVariant root = platform::KeyedUnarchiver::unarchiveObjectWithData(collapsed->smallArchive, platform::KeyedUnarchiver::valueClasses());
    const QVariantMap dictionary = root.toMap();
    const QVariant data = dictionary.value(CVItemEncryption::EncryptedDataKey);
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
        if (!cipher.update(input, &output) || !take(output))
            return false;
    }
    output.resize(0);
    if (!cipher.finish(&output)) {
        *badPadding = true;
        return false;
    }
    return take(output);
}

// The first pass over an encrypted item file's ciphertext: the two ends of its plaintext archive (all
// but a file's contents lies there), its size and its digest, and whether the padding was right.
struct PlaintextScan {
    QByteArray head;
    QByteArray tail;
    qint64 size = 0;
    QByteArray digest;
    bool decrypted = false;
    bool badPadding = false;
};

PlaintextScan scanPlaintext(QFile& file, const OuterFile& outer, const QString& password)
{
    PlaintextScan scan;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    scan.decrypted = decryptRange(file, outer.ciphertextOffset, outer.ciphertextLength, password,
        [&](const QByteArray& piece) {
            hash.addData(piece);
            if (scan.head.size() < EndSize)
                scan.head.append(piece.left(EndSize - scan.head.size()));
            scan.tail.append(piece);
            if (scan.tail.size() > 2 * EndSize)
                scan.tail.remove(0, scan.tail.size() - EndSize);
            scan.size += piece.size();
            return true;
        }, &scan.badPadding);
    scan.digest = hash.result();
    return scan;
}

// The snapshot archive of a scanned plaintext with its contents cut out; none for what is no such archive.
std::optional<Collapsed> collapsePlaintext(const PlaintextScan& scan)
{
    const qint64 tailStart = scan.size - scan.tail.size();
    const RangeReader ends = [&](qint64 offset, qint64 length) -> std::optional<QByteArray> {
        if (offset >= 0 && length >= 0 && offset + length <= scan.head.size())
            return scan.head.mid(offset, length);
        if (offset >= tailStart && offset + length <= scan.size)
            return scan.tail.mid(offset - tailStart, length);
        return std::nullopt;
    };
    return collapseArchive(ends, scan.size, emptyRegularFile(), EndSize / 2);
}

// The outer archive of an encrypted item file around ciphertextSize bytes of ciphertext.
std::optional<Splice> outerArchive(const QString& uriRepresentation, const QString& storeIdentifier, qint64 ciphertextSize)
{
    const QByteArray placeholder = randomPlaceholder();
    const QVariantMap dictionary { { CVItemEncryption::URIRepresentationStringKey, uriRepresentation },
                                   { CVItemEncryption::PersistentStoreIdentifierKey, storeIdentifier },
                                   { CVItemEncryption::EncryptedDataKey, placeholder } };
    return spliceArchive(platform::KeyedArchiver::archivedDataWithRootObject(dictionary), placeholder, ciphertextSize);
}

// Whether the encrypted item file at path, as the disk holds it, bears these names and decrypts with
// password to the plaintext of digest.
bool readsBackAs(const QString& path, const QString& uriRepresentation, const QString& storeIdentifier,
                 qint64 ciphertextSize, const QString& password, const QByteArray& digest)
{
    QFile reread(path);
    if (!reread.open(QIODevice::ReadOnly))
        return false;
    const std::optional<OuterFile> check = openOuterFile(reread);
    if (!check || check->uriRepresentation != uriRepresentation || check->storeIdentifier != storeIdentifier
        || check->ciphertextLength != ciphertextSize)
        return false;
    QCryptographicHash decrypted(QCryptographicHash::Sha256);
    bool badPadding = false;
    return decryptRange(reread, check->ciphertextOffset, check->ciphertextLength, password,
                        [&](const QByteArray& piece) { decrypted.addData(piece); return true; }, &badPadding)
        && decrypted.result() == digest;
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
    const qint64 at = smallArchive.indexOf(needle);
    if (at < 0 || smallArchive.indexOf(needle, at + 1) >= 0 || quint64(at) + needle.size() > trailer->tableOffset)
        return std::nullopt;
    std::vector<quint64> offsets = parseOffsets(smallArchive.mid(qint64(trailer->tableOffset), qint64(trailer->count) * trailer->offsetSize), *trailer);
    if (offsets.empty() || std::find(offsets.begin(), offsets.end(), quint64(at)) == offsets.end())
        return std::nullopt;
    const QByteArray header = dataHeader(quint64(contentLength));
    const qint64 delta = header.size() + contentLength - needle.size();
    for (quint64& offset : offsets)
        if (offset > quint64(at))
            offset += delta;
    const qint64 after = at + needle.size();
    Splice splice;
    splice.prefix = smallArchive.left(at) + header;
    splice.suffix = smallArchive.mid(after, qint64(trailer->tableOffset) - after)
        + tableAndTrailer(offsets, *trailer, trailer->tableOffset + delta);
    return splice;
}

std::optional<Collapsed> collapseArchive(const RangeReader& read, qint64 size, const QByteArray& placeholder, qint64 threshold)
{
    if (size < 8 + TrailerSize || placeholder.isEmpty() || placeholder.size() >= 15)
        return std::nullopt;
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
        if (large)
            return std::nullopt;
        large = sorted[i];
        largeEnd = end;
    }
    Collapsed collapsed;
    if (!large) {
        if (size > threshold)
            return std::nullopt;
        const std::optional<QByteArray> whole = read(0, size);
        if (!whole)
            return std::nullopt;
        collapsed.smallArchive = *whole;
        return collapsed;
    }
    const std::optional<QByteArray> head = read(qint64(*large), std::min<qint64>(10, qint64(largeEnd - *large)));
    if (!head || head->size() < 2 || (uchar(head->at(0)) & 0xF0) != 0x40)
        return std::nullopt;
    quint64 length = uchar(head->at(0)) & 0x0F;
    qint64 headerLength = 1;
    if (length == 0x0F) {
        const uchar marker = uchar(head->at(1));
        const int bytes = 1 << (marker & 0x0F);
        if ((marker & 0xF0) != 0x10 || bytes > 8 || head->size() < 2 + bytes)
            return std::nullopt;
        length = readUnsigned(*head, 2, bytes);
        headerLength = 2 + bytes;
    }
    const quint64 contentStart = *large + quint64(headerLength);
    if (length > largeEnd - contentStart)
        return std::nullopt;
    const quint64 contentEnd = contentStart + length;
    const std::optional<QByteArray> before = read(0, qint64(*large));
    const std::optional<QByteArray> after = read(qint64(contentEnd), qint64(trailer->tableOffset - contentEnd));
    if (!before || !after)
        return std::nullopt;
    const QByteArray needle = dataHeader(quint64(placeholder.size())) + placeholder;
    const qint64 delta = qint64(headerLength) + qint64(length) - needle.size();
    for (quint64& offset : offsets)
        if (offset > *large)
            offset -= delta;
    collapsed.smallArchive = *before + needle + *after + tableAndTrailer(offsets, *trailer, trailer->tableOffset - delta);
    collapsed.contentOffset = qint64(contentStart);
    collapsed.contentLength = qint64(length);
    return collapsed;
}

bool writeEncryptedFile(const QString& sourcePath, const CVDualForkFile& attributes, const QString& password,
                        const QString& uriRepresentation, const QString& storeIdentifier,
                        const QString& destinationPath, platform::Error* error)
{
    const std::optional<ContentsPlan> contents = planContents(sourcePath, error);
    if (!contents)
        return false;
    const std::optional<Splice> inner = spliceArchive(attributes.archivedData(), emptyRegularFile(), contents->size);
    if (!inner)
        return false;
    const qint64 plaintextSize = inner->prefix.size() + contents->size + inner->suffix.size();
    if (plaintextSize > CVDualForkFile::MaximumEncryptedArchiveSize)
        return false;
    const qint64 ciphertextSize = BlockSize * (plaintextSize / BlockSize + 1);
    const std::optional<Splice> outer = outerArchive(uriRepresentation, storeIdentifier, ciphertextSize);
    if (!outer)
        return false;

    QFile destination(destinationPath);
    if (!destination.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        platform::setError(error, platform::FileManager::errorForPosix(EEXIST, destinationPath, true));
        return false;
    }
    HVNExtensions::StagedCipher cipher(password, HVNExtensions::HVN256BitKeyLength, HVNExtensions::StagedCipher::Direction::Encrypt);
    QCryptographicHash written(QCryptographicHash::Sha256);
    qint64 plaintextCount = 0;
    qint64 ciphertextCount = 0;
    QByteArray output;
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
        && encrypt(inner->prefix.constData(), inner->prefix.size());
    QByteArray buffer;
    for (const ContentsPiece& piece : contents->pieces) {
        ok = ok && encrypt(piece.bytes.constData(), piece.bytes.size());
        if (!ok || piece.file.isEmpty())
            continue;
        QFile source(piece.file);
        ok = source.open(QIODevice::ReadOnly);
        for (qint64 done = 0; ok && done < piece.fileSize;) {
            buffer.resize(std::min<qint64>(HVNExtensions::HVNChunkSize, piece.fileSize - done));
            // A file that shrinks or grows while it is read fails here or at the counts below.
            const qint64 got = source.read(buffer.data(), buffer.size());
            ok = got > 0 && encrypt(buffer.constData(), got);
            done += got;
        }
        ok = ok && source.atEnd();
    }
    ok = ok && encrypt(inner->suffix.constData(), inner->suffix.size());
    if (ok) {
        output.resize(0);
        ok = cipher.finish(&output) && writeAll(destination, output);
        ciphertextCount += output.size();
    }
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
    if (ciphertextSize > StreamingThreshold) {
        ok = readsBackAs(destinationPath, uriRepresentation, storeIdentifier, ciphertextSize, password, written.result());
    } else {
        // A small file is read back whole.
        const std::optional<CVItemEncryption::EncryptedItemFile> small = CVItemEncryption::readEncryptedItemFile(destinationPath);
        const std::optional<QByteArray> plaintext = small
            ? HVNExtensions::stagedDecryptUsingPassword(small->encryptedData, password, HVNExtensions::HVN256BitKeyLength)
            : std::nullopt;
        ok = plaintext && small->uriRepresentation == uriRepresentation && small->storeIdentifier == storeIdentifier
            && small->encryptedData.size() == ciphertextSize
            && QCryptographicHash::hash(*plaintext, QCryptographicHash::Sha256) == written.result();
    }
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
    if (!file.open(QIODevice::ReadOnly))
        return Outcome::NotStreamable;
    const std::optional<OuterFile> outer = openOuterFile(file);
    if (!outer)
        return Outcome::NotStreamable;
    if (outer->ciphertextLength % BlockSize != 0) {
        platform::setError(error, decryptionError());
        return Outcome::WrongPassword;
    }

    // First pass: the ends of the plaintext archive, and the padding check.
    const PlaintextScan scan = scanPlaintext(file, *outer, password);
    if (!scan.decrypted) {
        if (scan.badPadding) {
            platform::setError(error, decryptionError());
            return Outcome::WrongPassword;
        }
        return Outcome::Failed;
    }
    const QByteArray& head = scan.head;
    bool badPadding = false;
    const std::optional<Collapsed> inner = collapsePlaintext(scan);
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
    // A regular file (kind 1) or a package (kind 2); anything else is read whole.
    const QByteArray contentsHeader = head.mid(inner->contentOffset, 6);
    if (contentsHeader.size() != 6 || !contentsHeader.startsWith(QByteArray("CVFW\x01", 5))
        || (contentsHeader.at(5) != char(1) && contentsHeader.at(5) != char(2)))
        return Outcome::NotStreamable;
    const qint64 contentsStart = inner->contentOffset;
    const qint64 contentsEnd = inner->contentOffset + inner->contentLength;

    // Second pass: the file's bytes, or the package's tree, where the snapshot goes.
    ContentsWriter writer(destinationPath);
    qint64 position = 0;
    bool ok = decryptRange(file, outer->ciphertextOffset, outer->ciphertextLength, password,
        [&](const QByteArray& piece) {
            const qint64 from = std::max(position, contentsStart);
            const qint64 to = std::min(position + piece.size(), contentsEnd);
            position += piece.size();
            return from >= to || writer.take(piece.constData() + (from - (position - piece.size())), to - from);
        }, &badPadding);
    ok = ok && writer.finish() && attributes->applyAttributesToPath(destinationPath);
    if (!ok) {
        platform::FileManager::defaultManager().removeItem(destinationPath);
        platform::setError(error, platform::Error::make(QStringLiteral("CVDualForkFileErrorDomain"), 10001,
            QStringLiteral("Unable to restore data fork.")));
        return Outcome::Failed;
    }
    *snapshot = *attributes;
    return Outcome::Restored;
}

Reencryption reencryptFile(const QString& encryptedPath, const QString& oldPassword, const QString& newPassword,
                           const QString& destinationPath, platform::Error* error)
{
    QFile file(encryptedPath);
    if (!file.open(QIODevice::ReadOnly))
        return Reencryption::NotStreamable;
    const std::optional<OuterFile> outer = openOuterFile(file);
    if (!outer)
        return Reencryption::NotStreamable;
    if (outer->ciphertextLength % BlockSize != 0) {
        platform::setError(error, decryptionError());
        return Reencryption::WrongPassword;
    }
    const auto writeFailure = [&](const QString& reason) {
        QFile::remove(destinationPath);
        platform::setError(error, platform::Error::make(CVItemEncryption::ErrorDomain, CVItemEncryption::EncryptionWriteDataFailed, reason));
        return Reencryption::Failed;
    };

    // First pass: the old password must open a snapshot archive.
    const PlaintextScan scan = scanPlaintext(file, *outer, oldPassword);
    if (!scan.decrypted && !scan.badPadding)
        return writeFailure(QStringLiteral("The encrypted file could not be read."));
    const std::optional<Collapsed> inner = scan.decrypted ? collapsePlaintext(scan) : std::nullopt;
    if (!inner || !CVDualForkFile::fromArchivedData(inner->smallArchive, nullptr, CVDualForkFile::MaximumEncryptedArchiveSize)) {
        platform::setError(error, decryptionError());
        return Reencryption::WrongPassword;
    }

    // Second pass: decrypted again and encrypted with the new password, piece by piece, under the same
    // names. The plaintext keeps its size, so the ciphertext keeps its length.
    const qint64 ciphertextSize = BlockSize * (scan.size / BlockSize + 1);
    const std::optional<Splice> spliced = outerArchive(outer->uriRepresentation, outer->storeIdentifier, ciphertextSize);
    if (!spliced)
        return writeFailure(QStringLiteral("The encrypted file could not be written."));
    QFile destination(destinationPath);
    if (!destination.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        platform::setError(error, platform::FileManager::errorForPosix(EEXIST, destinationPath, true));
        return Reencryption::Failed;
    }
    HVNExtensions::StagedCipher encryptor(newPassword, HVNExtensions::HVN256BitKeyLength, HVNExtensions::StagedCipher::Direction::Encrypt);
    bool encrypted = encryptor.isValid();
    QCryptographicHash passed(QCryptographicHash::Sha256);
    qint64 ciphertextCount = 0;
    QByteArray output;
    bool badPadding = false;
    bool ok = encrypted && writeAll(destination, spliced->prefix)
        && decryptRange(file, outer->ciphertextOffset, outer->ciphertextLength, oldPassword,
            [&](const QByteArray& piece) {
                passed.addData(piece);
                output.resize(0);
                if (!encryptor.update(piece, &output)) {
                    encrypted = false;
                    return false;
                }
                ciphertextCount += output.size();
                return writeAll(destination, output);
            }, &badPadding);
    if (ok) {
        output.resize(0);
        encrypted = ok = encryptor.finish(&output);
        ciphertextCount += output.size();
        ok = ok && writeAll(destination, output);
    }
    // A file that changed between the passes fails the digest.
    ok = ok && passed.result() == scan.digest && ciphertextCount == ciphertextSize && writeAll(destination, spliced->suffix)
        && destination.flush() && ::fsync(destination.handle()) == 0;
    destination.close();
    if (!encrypted) {
        QFile::remove(destinationPath);
        platform::setError(error, platform::Error::make(CVItemEncryption::ErrorDomain, CVItemEncryption::EncryptionFailed,
            QStringLiteral("Unable to encrypt the data.")));
        return Reencryption::EncryptionFailed;
    }
    if (!ok || destination.error() != QFileDevice::NoError)
        return writeFailure(QStringLiteral("The encrypted file could not be written."));
    if (!readsBackAs(destinationPath, outer->uriRepresentation, outer->storeIdentifier, ciphertextSize, newPassword, scan.digest))
        return writeFailure(QStringLiteral("The encrypted file does not read back as it was written."));
    return Reencryption::Reencrypted;
}

} // namespace CVStreamedItemFile
