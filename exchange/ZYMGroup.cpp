/*
 * Archives groups under four class names, all backed by one C++ class. Each coding hands its work
 * to encodeGroup() or decodeGroup(), and the archived name survives as the object's className().
 * The member items are plain pointers that a group neither copies nor deletes.
 */
#include "exchange/ZYMGroup.h"

#include "exchange/ZYMArchiveReader.h"
#include "exchange/ZYMCodingSupport.h"
#include "exchange/ZYMItem.h"
#include "platform/core/Format.h"

QString ZYMGroup::description() const
{
    QStringList items;
    // The qualified call bypasses ZYMItem's override, so members are listed without their own
    // fields.
    for (const ZYMItem* item : m_items)
        items << item->platform::Object::description();
    return platform::formatString(QStringLiteral("%@ groupType = %ld, name = \"%@\" items = %@"), platform::Object::description(),
                                  qint64(m_groupType), m_name, QStringLiteral("(") + items.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

void ZYMGroup::encodeGroup(platform::Coder& coder) const
{
    coder.encodeInt32(m_groupType, QStringLiteral("groupType"));
    ZYMCoding::encodeString(coder, m_name, QStringLiteral("name"));
    coder.encodeObject(ZYMCoding::objectList(m_items), QStringLiteral("items"));
}

// Fields may be partly filled when this returns false, so the caller must then drop the group.
bool ZYMGroup::decodeGroup(platform::Coder& coder)
{
    m_groupType = coder.decodeInt32(QStringLiteral("groupType"));
    m_name = ZYMCoding::decodeString(coder, QStringLiteral("name"));
    m_items = ZYMCoding::decodeArrayOfClass<ZYMItem>(coder, QStringLiteral("items"));
    return !coder.hasFailed();
}

QList<platform::ArchiveCoding> ZYMGroup::archiveCodings()
{
    QList<platform::ArchiveCoding> codings;
    for (const QString& name : {ClassName, ZYMLibraryGroupClassName, ZYMTrashGroupClassName, ZYMLastImportGroupClassName}) {
        codings << platform::ArchiveCoding{
            name,
            name == ClassName ? QStringList() : QStringList{ClassName},
            QMetaType(),
            [](const QVariant& value, platform::Coder& coder) {
                static_cast<const ZYMGroup*>(platform::toObject(value))->encodeGroup(coder);
            },
            [name](platform::Coder& coder) -> QVariant {
                // The name is captured by value because the lambda outlives the loop. The group is
                // made before its keys are read, so one that fails still belongs to the reader.
                auto* group = ZYMArchiveReader::make<ZYMGroup>(name);
                return group->decodeGroup(coder) ? platform::fromObject(group) : QVariant();
            }};
    }
    return codings;
}
