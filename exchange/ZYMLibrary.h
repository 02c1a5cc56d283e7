#pragma once

#include "platform/core/Object.h"
#include "platform/data/ArchiveCoding.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class ZYMCategory;
class ZYMGroup;
class ZYMItem;

// The root object of a predecessor (ZYM) library's archive "ZYM Library": its groups, categories, the
// library and trash groups whose items are every item, the tag names and the archive's version.
class ZYMLibrary : public platform::Object {
public:
    static inline const QString ClassName = QStringLiteral("ZYMLibrary");
    static inline const QString CVZYMLibraryFilename = QStringLiteral("ZYM Library");
    static inline const QString VersionKey = QStringLiteral("ZYM Version");
    // Archives of version 1.2 (120) and later are read; older ones are refused.
    static constexpr qint64 FirstImportableVersion = 120;

    QString className() const override { return ClassName; }
    QString description() const override;

    const QList<ZYMGroup*>& groups() const { return m_groups; }
    void setGroups(const QList<ZYMGroup*>& groups) { m_groups = groups; }
    const QList<ZYMCategory*>& categories() const { return m_categories; }
    void setCategories(const QList<ZYMCategory*>& categories) { m_categories = categories; }
    ZYMGroup* libraryGroup() const { return m_libraryGroup; }
    void setLibraryGroup(ZYMGroup* group) { m_libraryGroup = group; }
    ZYMGroup* trashGroup() const { return m_trashGroup; }
    void setTrashGroup(ZYMGroup* group) { m_trashGroup = group; }
    // Only the keys are read: the library's tag names, in the dictionary's order.
    const QVariantMap& allTags() const { return m_allTags; }
    void setAllTags(const QVariantMap& tags) { m_allTags = tags; }
    qint64 version() const { return m_version; }
    void setVersion(qint64 version) { m_version = version; }

    static platform::ArchiveCoding archiveCoding();

private:
    QList<ZYMGroup*> m_groups;
    QList<ZYMCategory*> m_categories;
    ZYMGroup* m_libraryGroup = nullptr;
    ZYMGroup* m_trashGroup = nullptr;
    QVariantMap m_allTags;
    qint64 m_version = 0;
};
