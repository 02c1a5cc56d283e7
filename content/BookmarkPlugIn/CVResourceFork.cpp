/*
 * Converts between a list of typed, numbered resources and the big-endian bytes of a classic
 * resource fork. Reading goes from the attribute through fromData, which checks every offset
 * before using it; writing goes through data and then to the attribute. Changes made with
 * addResource stay in memory until writeToFile is called. The list keeps the order of the
 * resources and the hash maps type and ID to a position in it, which stays valid because nothing
 * is ever removed from the list.
 */
#include "content/BookmarkPlugIn/CVResourceFork.h"

#include "platform/data/ExtendedAttributes.h"

#include <QHash>
#include <QtEndian>

#include <map>

namespace {

// The file header takes 16 bytes and is padded with zeros up to byte 256, where the resource data
// begins. The map header is 28 bytes: a copy of the file header (16), 8 zero bytes, and two 16-bit
// offsets.
constexpr int HeaderSize = 16;
constexpr int DataStart = 256;
constexpr int MapHeaderSize = 28;

void putU32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void putU16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

// The offset is 64 bits wide, so sums of 32-bit values read from the fork cannot wrap around and
// pass the bounds check.
std::optional<quint32> u32(const QByteArray& data, qint64 offset)
{
    if (offset < 0 || offset + 4 > data.size())
        return std::nullopt;
    return qFromBigEndian<quint32>(data.constData() + offset);
}

std::optional<quint16> u16(const QByteArray& data, qint64 offset)
{
    if (offset < 0 || offset + 2 > data.size())
        return std::nullopt;
    return qFromBigEndian<quint16>(data.constData() + offset);
}

} // namespace

CVResourceFork CVResourceFork::forkOfFile(const QString& path)
{
    const std::optional<QByteArray> value = platform::ExtendedAttributes::value(path, AttributeName);
    if (!value)
        return {};
    // A malformed fork becomes an empty one, so the caller cannot tell it from a file without a
    // fork.
    return fromData(*value).value_or(CVResourceFork());
}

bool CVResourceFork::writeToFile(const QString& path) const
{
    return platform::ExtendedAttributes::setValue(path, AttributeName, data());
}

std::optional<QByteArray> CVResourceFork::dataForResource(quint32 type, qint16 identifier) const
{
    const auto found = m_indexOfResource.constFind(keyOf(type, identifier));
    if (found == m_indexOfResource.constEnd())
        return std::nullopt;
    return m_resources[*found].data;
}

void CVResourceFork::addResource(quint32 type, qint16 identifier, const QByteArray& data, const QByteArray& name)
{
    // The name is cut because data() stores its length in a single byte.
    Resource resource{type, identifier, name.left(255), data};
    const auto found = m_indexOfResource.constFind(keyOf(type, identifier));
    if (found != m_indexOfResource.constEnd()) {
        // Replacing in place keeps the position, so the index needs no change.
        m_resources[*found] = resource;
        return;
    }
    // The size before the append is the position the new resource will get, so the insert must
    // come first.
    m_indexOfResource.insert(keyOf(type, identifier), m_resources.size());
    m_resources.append(resource);
}

QByteArray CVResourceFork::data() const
{
    // Resources grouped by type, in the order the types first appear.
    QList<quint32> types;
    QHash<quint32, QList<qsizetype>> resourcesOfType;
    for (qsizetype i = 0; i < m_resources.size(); ++i) {
        QList<qsizetype>& indexes = resourcesOfType[m_resources[i].type];
        // An empty list means the type is met for the first time, which records it once in types.
        if (indexes.isEmpty())
            types.append(m_resources[i].type);
        indexes.append(i);
    }
    QByteArray resourceData;
    QByteArray names;
    QList<std::pair<quint32, quint32>> dataOffsetAndName; // per resource in m_resources order
    for (const Resource& resource : m_resources) {
        // Offsets count from the start of the resource data and point at the length field, not at
        // the content. After a first resource of 5 bytes, the second has offset 9.
        const quint32 dataOffset = quint32(resourceData.size());
        putU32(resourceData, quint32(resource.data.size()));
        resourceData += resource.data;
        // 0xFFFF marks a resource without a name; fromData skips the name lookup for it.
        quint32 nameOffset = 0xFFFF;
        if (!resource.name.isEmpty()) {
            nameOffset = quint32(names.size());
            names += char(resource.name.size());
            names += resource.name;
        }
        dataOffsetAndName.append({dataOffset, nameOffset});
    }
    // Reference lists follow the type list and their offsets count from its start, so its full
    // size must be known beforehand. With two types it is 2 + 8 * 2 = 18, the offset of the first
    // type's references.
    const int typeListSize = 2 + 8 * int(types.size());
    QByteArray typeList;
    QByteArray references;
    // Counts are stored less one. With no resources this writes 0xFFFF, which fromData turns back
    // into 0 by adding one and masking to 16 bits.
    putU16(typeList, quint16(types.size() - 1));
    for (quint32 type : types) {
        int count = 0;
        const quint16 referenceOffset = quint16(typeListSize + references.size());
        for (qsizetype i : std::as_const(resourcesOfType[type])) {
            const Resource& resource = m_resources[i];
            ++count;
            putU16(references, quint16(resource.identifier));
            putU16(references, quint16(dataOffsetAndName[i].second));
            // The data offset has only 24 bits here; the top byte of the field is left zero.
            putU32(references, dataOffsetAndName[i].first & 0x00FFFFFF);
            putU32(references, 0);
        }
        putU32(typeList, type);
        putU16(typeList, quint16(count - 1));
        putU16(typeList, referenceOffset);
    }
    // With one unnamed resource of 5 bytes, the data takes 9 bytes, the map starts at 256 + 9 =
    // 265, and its length is 28 + 10 + 12 = 50.
    const quint32 mapOffset = quint32(DataStart + resourceData.size());
    QByteArray header;
    putU32(header, DataStart);
    putU32(header, mapOffset);
    putU32(header, quint32(resourceData.size()));
    const quint32 mapLength = quint32(MapHeaderSize + typeList.size() + references.size() + names.size());
    putU32(header, mapLength);

    QByteArray map = header;
    putU32(map, 0);
    putU16(map, 0);
    putU16(map, 0);
    putU16(map, MapHeaderSize);
    // The names come last, so their offset from the map's start is the size of all that precedes
    // them.
    putU16(map, quint16(MapHeaderSize + typeList.size() + references.size()));
    map += typeList + references + names;

    QByteArray out = header;
    out += QByteArray(DataStart - HeaderSize, '\0');
    out += resourceData;
    out += map;
    return out;
}

// Any structure that points outside the bytes rejects the whole fork; no partial result is
// returned.
std::optional<CVResourceFork> CVResourceFork::fromData(const QByteArray& data)
{
    const auto dataOffset = u32(data, 0);
    const auto mapOffset = u32(data, 4);
    if (!dataOffset || !mapOffset)
        return std::nullopt;
    const qint64 map = *mapOffset;
    const auto typeListOffset = u16(data, map + 24);
    const auto nameListOffset = u16(data, map + 26);
    if (!typeListOffset || !nameListOffset)
        return std::nullopt;
    const qint64 typeList = map + *typeListOffset;
    const auto typeCountMinusOne = u16(data, typeList);
    if (!typeCountMinusOne)
        return std::nullopt;
    CVResourceFork fork;
    const int typeCount = (*typeCountMinusOne + 1) & 0xFFFF;
    // A well-formed fork gives every resource its own reference and its own data. Type entries that share
    // one list of references, or references that share data, could make a small fork read as billions of
    // resources, or as copies of one large resource over and over: references are counted against the
    // bytes that could hold them, and data already read is shared, not copied again.
    qint64 references = 0;
    qint64 copied = 0;
    QHash<qint64, QByteArray> dataAt;
    for (int t = 0; t < typeCount; ++t) {
        const qint64 entry = typeList + 2 + 8 * t;
        const auto type = u32(data, entry);
        const auto countMinusOne = u16(data, entry + 4);
        const auto referenceOffset = u16(data, entry + 6);
        if (!type || !countMinusOne || !referenceOffset)
            return std::nullopt;
        const int count = (*countMinusOne + 1) & 0xFFFF;
        references += count;
        // Each reference takes 12 bytes, so a fork of 1200 bytes can hold at most 100. The test
        // runs before the loop, so an inflated count costs nothing.
        if (references * 12 > data.size())
            return std::nullopt;
        for (int r = 0; r < count; ++r) {
            const qint64 reference = typeList + *referenceOffset + 12 * r;
            const auto identifier = u16(data, reference);
            const auto nameOffset = u16(data, reference + 2);
            const auto offset = u32(data, reference + 4);
            if (!identifier || !nameOffset || !offset)
                return std::nullopt;
            const qint64 start = qint64(*dataOffset) + (*offset & 0x00FFFFFF);
            const auto length = u32(data, start);
            if (!length || start + 4 + qint64(*length) > data.size())
                return std::nullopt;
            Resource resource;
            resource.type = *type;
            resource.identifier = qint16(*identifier);
            auto known = dataAt.constFind(start);
            if (known == dataAt.constEnd()) {
                // Only data at a new start is counted, so references to the same start add nothing
                // to the total.
                copied += *length;
                if (copied > data.size())
                    return std::nullopt; // resources overlapping one another
                known = dataAt.insert(start, data.mid(start + 4, *length));
            }
            resource.data = *known;
            if (*nameOffset != 0xFFFF) {
                const qint64 name = map + *nameListOffset + *nameOffset;
                // A name outside the data is dropped and the resource kept; mid() also shortens a
                // name that runs past the end.
                if (name >= 0 && name < data.size()) {
                    const int nameLength = quint8(data[name]);
                    resource.name = data.mid(name + 1, nameLength);
                }
            }
            // The first of two resources with one type and ID is the one found, as before.
            const quint64 key = keyOf(resource.type, resource.identifier);
            if (!fork.m_indexOfResource.contains(key))
                fork.m_indexOfResource.insert(key, fork.m_resources.size());
            // A duplicate still joins the list, so resources() and data() include it although the
            // lookup by type and ID does not reach it.
            fork.m_resources.append(resource);
        }
    }
    return fork;
}
