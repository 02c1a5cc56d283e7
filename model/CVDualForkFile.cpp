/*
 * Packs a file or folder, with its extension, type and creator codes and dates, into one archive
 * and restores it from there. fromPath reads the disk and archivedData writes the fields as a
 * keyed map. fromArchivedData checks size, field types and tree before it builds an object, and
 * writeToPath puts contents and attributes back on disk. Codes and dates are optional throughout:
 * one that was not known is left out of the archive and is still unset after reading. The reading
 * methods answer nullopt on failure.
 */
#include "model/CVDualForkFile.h"

#include "platform/data/FileManager.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/store/StoreError.h"
#include "util/StringExtensions.h"

#include <QFileInfo>
#include <QVariantMap>

namespace {

// These strings are stored in the archives. Changing one makes the field unreadable in existing
// archives unless the old name is added to EarlierKeys.
const QString ContentsKey = QStringLiteral("dataWrapper");
const QString ResourceKey = QStringLiteral("resourceData");
const QString ExtensionKey = QStringLiteral("originalFileExtension");
const QString ExtensionHiddenKey = QStringLiteral("fileExtensionHidden");
const QString TypeCodeKey = QStringLiteral("fileType");
const QString CreatorCodeKey = QStringLiteral("creatorCode");
const QString CreatedKey = QStringLiteral("originalDateCreated");
const QString ModifiedKey = QStringLiteral("originalDateModified");

// The names archives had before they took the names above.
const QList<std::pair<QString, QString>> EarlierKeys { { QStringLiteral("contents"), ContentsKey },
    { QStringLiteral("extension"), ExtensionKey }, { QStringLiteral("extensionHidden"), ExtensionHiddenKey },
    { QStringLiteral("typeCode"), TypeCodeKey }, { QStringLiteral("creationDate"), CreatedKey },
    { QStringLiteral("modificationDate"), ModifiedKey } };

// Each refusal shares this domain, code and description; only the reason tells them apart.
platform::Error payloadError(const QString& reason)
{
    return platform::Error::make(QStringLiteral("CVItemErrorDomain"), 1001,
        QStringLiteral("The item file in the record cannot be used."), reason);
}

// Plain files and folders only, so that writing the tree never follows or makes a link.
bool onlyFilesAndFolders(const platform::FileWrapper& wrapper)
{
    if (wrapper.isRegularFile())
        return true;
    if (!wrapper.isDirectory())
        return false;
    // Checks the tree depth first, and one bad entry refuses all of it: a link inside a subfolder
    // makes the subfolder fail, and so the root. An empty folder passes.
    for (auto it = wrapper.fileWrappers().constBegin(); it != wrapper.fileWrappers().constEnd(); ++it) {
        if (!platform::FileWrapper::isValidChildName(it.key()) || !onlyFilesAndFolders(it.value()))
            return false;
    }
    return true;
}

} // namespace

std::optional<CVDualForkFile> CVDualForkFile::fromPath(const QString& path, platform::Error* error)
{
    std::optional<platform::FileWrapper> contents = platform::FileWrapper::fromPath(path, error);
    if (!contents)
        return std::nullopt;
    CVDualForkFile file;
    file.m_contents = *contents;
    // Only the part after the last dot: "photo.tar.gz" gives "gz", and a name without a dot gives
    // an empty string.
    file.m_extension = QFileInfo(path).suffix();
    // Unreadable attributes are no failure: the contents are still returned, with the attribute
    // fields at their defaults.
    if (const auto attributes = platform::FileManager::defaultManager().attributesOfItem(path)) {
        file.m_extensionHidden = attributes->extensionHidden.value_or(false);
        file.m_typeCode = attributes->hfsTypeCode;
        file.m_creatorCode = attributes->hfsCreatorCode;
        file.m_created = attributes->creationDate;
        file.m_modified = attributes->modificationDate;
    }
    return file;
}

std::optional<CVDualForkFile> CVDualForkFile::attributesOfRegularFile(const QString& path, platform::Error* error)
{
    const QFileInfo info(path);
    // isFile follows links and is true for a link to a file, so links need their own test.
    if (!info.isFile() || info.isSymLink()) {
        platform::setError(error, payloadError(QStringLiteral("The item is not a regular file.")));
        return std::nullopt;
    }
    CVDualForkFile file;
    // An empty file takes the place of the contents, so the cost does not grow with the file's
    // size. Writing this object out would therefore give an empty file; it serves for its
    // attributes.
    file.m_contents = platform::FileWrapper::regularFile(QByteArray());
    file.m_extension = info.suffix();
    if (const auto attributes = platform::FileManager::defaultManager().attributesOfItem(path)) {
        file.m_extensionHidden = attributes->extensionHidden.value_or(false);
        file.m_typeCode = attributes->hfsTypeCode;
        file.m_creatorCode = attributes->hfsCreatorCode;
        file.m_created = attributes->creationDate;
        file.m_modified = attributes->modificationDate;
    }
    return file;
}

QByteArray CVDualForkFile::archivedData() const
{
    QVariantMap fields { { ContentsKey, m_contents.serializedRepresentation() }, { ResourceKey, QByteArray() },
        { ExtensionKey, m_extension }, { ExtensionHiddenKey, m_extensionHidden } };
    // Stored only when set, so a reader can tell a missing code from a code of 0. The wider signed
    // type holds every 32-bit code: 4294967295 stays positive and comes back unchanged.
    if (m_typeCode)
        fields.insert(TypeCodeKey, qint64(*m_typeCode));
    if (m_creatorCode)
        fields.insert(CreatorCodeKey, qint64(*m_creatorCode));
    if (m_created)
        fields.insert(CreatedKey, *m_created);
    if (m_modified)
        fields.insert(ModifiedKey, *m_modified);
    return platform::KeyedArchiver::archivedDataWithRootObject(fields);
}

std::optional<CVDualForkFile> CVDualForkFile::fromArchivedData(
    const QByteArray& data, platform::Error* error, qint64 maximumSize)
{
    // Tested before decoding, so an oversized archive costs no decoding work. A size equal to
    // maximumSize is still accepted.
    if (data.isEmpty() || data.size() > maximumSize) {
        platform::setError(error, payloadError(QStringLiteral("The archive is empty or too large.")));
        return std::nullopt;
    }
    platform::Error decodeError;
    const QVariant root = platform::KeyedUnarchiver::unarchiveObjectWithData(
        data, platform::KeyedUnarchiver::valueClasses(), &decodeError);
    // Stops both a failed decode and an archive whose root is something other than a map.
    if (root.metaType().id() != QMetaType::QVariantMap) {
        platform::setError(error, payloadError(decodeError.localizedDescription()));
        return std::nullopt;
    }
    QVariantMap fields = root.toMap();
    // Moves values from earlier names to current ones, and must run before the checks below, which
    // know only the current names. An archive with just "typeCode" gets its value under
    // "fileType"; if both are there, the current one wins.
    for (const auto& [earlier, current] : EarlierKeys)
        if (!fields.contains(current) && fields.contains(earlier))
            fields.insert(current, fields.take(earlier));
    // A missing field passes, as older or sparser archives may lack it. Codes need not be exactly
    // 64-bit: a plain int converts and passes too.
    const auto typed = [&](const QString& key, QMetaType::Type type) {
        const QVariant value = fields.value(key);
        return !value.isValid() || value.metaType().id() == type
            || (type == QMetaType::LongLong && value.canConvert<qint64>());
    };
    // The contents are the one required field. They are tested without typed(), so a missing value
    // is refused here.
    if (fields.value(ContentsKey).metaType().id() != QMetaType::QByteArray
        || !typed(ResourceKey, QMetaType::QByteArray) || !typed(ExtensionKey, QMetaType::QString) || !typed(ExtensionHiddenKey, QMetaType::Bool)
        || !typed(CreatedKey, QMetaType::QDateTime) || !typed(ModifiedKey, QMetaType::QDateTime)
        || !typed(TypeCodeKey, QMetaType::LongLong) || !typed(CreatorCodeKey, QMetaType::LongLong)) {
        platform::setError(error, payloadError(QStringLiteral("A field of the archive has the wrong type.")));
        return std::nullopt;
    }
    std::optional<platform::FileWrapper> contents
        = platform::FileWrapper::fromSerializedRepresentation(fields.value(ContentsKey).toByteArray(), error);
    if (!contents)
        return std::nullopt;
    // Checked before an object exists, so a tree from an archive cannot reach writeToPath with a
    // link in it.
    if (!onlyFilesAndFolders(*contents)) {
        platform::setError(
            error, payloadError(QStringLiteral("The archive holds something other than files and folders.")));
        return std::nullopt;
    }
    CVDualForkFile file;
    file.m_contents = *contents;
    // A missing extension becomes an empty string and a missing hidden flag becomes false. The
    // codes and dates below are guarded by contains(), because converting a missing value would
    // give a code of 0 or an invalid date instead of leaving them unset.
    file.m_extension = fields.value(ExtensionKey).toString();
    file.m_extensionHidden = fields.value(ExtensionHiddenKey).toBool();
    if (fields.contains(TypeCodeKey))
        file.m_typeCode = quint32(fields.value(TypeCodeKey).toLongLong());
    if (fields.contains(CreatorCodeKey))
        file.m_creatorCode = quint32(fields.value(CreatorCodeKey).toLongLong());
    if (fields.contains(CreatedKey))
        file.m_created = fields.value(CreatedKey).toDateTime();
    if (fields.contains(ModifiedKey))
        file.m_modified = fields.value(ModifiedKey).toDateTime();
    return file;
}

bool CVDualForkFile::writeToPath(const QString& path, platform::Error* error) const
{
    // The method is const, so the attributes are changed on a local wrapper.
    platform::FileWrapper contents = m_contents;
    platform::FileAttributes attributes = contents.fileAttributes();
    // The mask keeps the nine read, write and execute bits: 04755 becomes 0755. Permissions that
    // are not set stay unset.
    if (attributes.posixPermissions)
        attributes.posixPermissions = *attributes.posixPermissions & 0777; // never set-id bits from outside
    // This object's fields replace the wrapper's own even when unset, so a type code or date
    // carried only by the wrapper is dropped.
    attributes.extensionHidden = m_extensionHidden;
    attributes.hfsTypeCode = m_typeCode;
    attributes.hfsCreatorCode = m_creatorCode;
    attributes.creationDate = m_created;
    attributes.modificationDate = m_modified;
    contents.setFileAttributes(attributes);
    return contents.writeToPath(path, true, false, error);
}
