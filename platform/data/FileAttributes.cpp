/*
 * Converts a file's attributes to and from a dictionary with string keys, and four-character codes
 * to and from 32-bit numbers. An empty optional is left out of the dictionary, and a missing key
 * leaves its field empty, so "not set" survives the trip in both directions. The trip is
 * deliberately uneven: type, device, inode, size and package are written but not read back.
 */
#include "platform/data/FileAttributes.h"

namespace platform {

namespace {
const QString TypeKey = QStringLiteral("NSFileType");
const QString SizeKey = QStringLiteral("NSFileSize");
const QString ModificationDateKey = QStringLiteral("NSFileModificationDate");
const QString CreationDateKey = QStringLiteral("NSFileCreationDate");
const QString ExtensionHiddenKey = QStringLiteral("NSFileExtensionHidden");
const QString TypeCodeKey = QStringLiteral("NSFileHFSTypeCode");
const QString CreatorCodeKey = QStringLiteral("NSFileHFSCreatorCode");
const QString BusyKey = QStringLiteral("NSFileBusy");
const QString InvisibleKey = QStringLiteral("CVFileInvisible");
const QString PackageKey = QStringLiteral("CVFilePackage");
const QString PermissionsKey = QStringLiteral("NSFilePosixPermissions");
const QString DeviceKey = QStringLiteral("NSFileSystemNumber");
const QString InodeKey = QStringLiteral("NSFileSystemFileNumber");

QString typeName(FileAttributes::Type type)
{
    switch (type) {
    case FileAttributes::Type::Regular:
        return QStringLiteral("NSFileTypeRegular");
    case FileAttributes::Type::Directory:
        return QStringLiteral("NSFileTypeDirectory");
    case FileAttributes::Type::SymbolicLink:
        return QStringLiteral("NSFileTypeSymbolicLink");
    // Other is what the dictionary calls unknown. The enum's own Unknown means that no type was
    // read; it has no name, and toMap leaves it out.
    case FileAttributes::Type::Other:
        return QStringLiteral("NSFileTypeUnknown");
    case FileAttributes::Type::Unknown:
        break;
    }
    return {};
}
} // namespace

QVariantMap FileAttributes::toMap() const
{
    QVariantMap map;
    // Device and inode are plain numbers that cannot be empty, so the type decides for all three.
    // Without this test an unread file would show device 0 and inode 0.
    if (type != Type::Unknown) {
        map.insert(TypeKey, typeName(type));
        map.insert(DeviceKey, device);
        map.insert(InodeKey, inode);
    }
    if (size)
        map.insert(SizeKey, *size);
    if (package)
        map.insert(PackageKey, *package);
    if (modificationDate)
        map.insert(ModificationDateKey, *modificationDate);
    if (creationDate)
        map.insert(CreationDateKey, *creationDate);
    if (extensionHidden)
        map.insert(ExtensionHiddenKey, *extensionHidden);
    if (hfsTypeCode)
        map.insert(TypeCodeKey, *hfsTypeCode);
    if (hfsCreatorCode)
        map.insert(CreatorCodeKey, *hfsCreatorCode);
    if (busy)
        map.insert(BusyKey, *busy);
    if (invisible)
        map.insert(InvisibleKey, *invisible);
    if (posixPermissions)
        map.insert(PermissionsKey, *posixPermissions);
    return map;
}

FileAttributes FileAttributes::fromMap(const QVariantMap& map)
{
    FileAttributes attributes;
    // A missing key and a value that is no date both convert to an invalid date, and the field
    // stays empty.
    auto date = [&](const QString& key, std::optional<QDateTime>* out) {
        const QDateTime value = map.value(key).toDateTime();
        if (value.isValid())
            *out = value;
    };
    // Presence is tested first because a missing key would also convert to false, and setting
    // false differs from leaving the flag alone.
    auto flag = [&](const QString& key, std::optional<bool>* out) {
        if (map.contains(key))
            *out = map.value(key).toBool();
    };
    // The ok flag separates a real 0 from a missing or non-numeric value, which also converts to
    // 0.
    auto number = [&](const QString& key, std::optional<quint32>* out) {
        bool ok = false;
        const quint32 value = map.value(key).toUInt(&ok);
        if (ok)
            *out = value;
    };
    date(ModificationDateKey, &attributes.modificationDate);
    date(CreationDateKey, &attributes.creationDate);
    flag(ExtensionHiddenKey, &attributes.extensionHidden);
    flag(BusyKey, &attributes.busy);
    flag(InvisibleKey, &attributes.invisible);
    number(TypeCodeKey, &attributes.hfsTypeCode);
    number(CreatorCodeKey, &attributes.hfsCreatorCode);
    number(PermissionsKey, &attributes.posixPermissions);
    return attributes;
}

quint32 FileAttributes::codeFromString(const QString& code)
{
    // Padding and truncating to exactly four bytes keeps the indexing below in range. "PDF"
    // becomes "PDF ", and an empty string becomes four spaces.
    const QByteArray bytes = code.toLatin1().leftJustified(4, ' ', true);
    // First character in the highest byte: "PDF " gives 0x50444620. Going through uchar stops a
    // byte above 127 from being sign-extended over the other three.
    return (quint32(uchar(bytes[0])) << 24) | (quint32(uchar(bytes[1])) << 16) | (quint32(uchar(bytes[2])) << 8)
        | quint32(uchar(bytes[3]));
}

QString FileAttributes::stringFromCode(quint32 code)
{
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    // The explicit length is required, since the array has no terminator and a code may contain
    // zero bytes. Padding spaces are kept, so "PDF" comes back as "PDF ".
    return QString::fromLatin1(bytes, 4);
}

} // namespace platform
