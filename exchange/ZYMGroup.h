#pragma once

#include "platform/core/Object.h"
#include "platform/data/ArchiveCoding.h"

#include <QList>
#include <QString>

class ZYMItem;

// A group of a predecessor (ZYM) library, read from its archive: a type (3 plain group, 4 smart group),
// a name and its members, the same item objects as in the library or trash group. The archive's system
// groups ("ZYMLibraryGroup", "ZYMTrashGroup", "ZYMLastImportGroup") have no fields of their own and read
// as this class under their own class name.
class ZYMGroup : public platform::Object {
public:
    static inline const QString ClassName = QStringLiteral("ZYMGroup");
    static inline const QString ZYMLibraryGroupClassName = QStringLiteral("ZYMLibraryGroup");
    static inline const QString ZYMTrashGroupClassName = QStringLiteral("ZYMTrashGroup");
    static inline const QString ZYMLastImportGroupClassName = QStringLiteral("ZYMLastImportGroup");
    static constexpr int ZYMPlainGroupType = 3;
    static constexpr int ZYMSmartGroupType = 4;

    explicit ZYMGroup(const QString& className = ClassName) : m_className(className) {}

    QString className() const override { return m_className; }
    QString description() const override;

    int groupType() const { return m_groupType; }
    void setGroupType(int groupType) { m_groupType = groupType; }
    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    const QList<ZYMItem*>& items() const { return m_items; }
    void setItems(const QList<ZYMItem*>& items) { m_items = items; }

    // The codings of this class and of the three system groups.
    static QList<platform::ArchiveCoding> archiveCodings();

protected:
    // The group's own keys, for this class and its subclasses.
    void encodeGroup(platform::Coder& coder) const;
    bool decodeGroup(platform::Coder& coder);

private:
    QString m_className;
    int m_groupType = 0;
    QString m_name;
    QList<ZYMItem*> m_items;
};
