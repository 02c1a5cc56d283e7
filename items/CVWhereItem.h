#pragma once

#include "platform/core/Object.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class CVGroup;
class CVItem;

// One row of the Where section: a group or folder that holds the item, the separator line, or the
// folder on disk that holds the item's file. Group rows take their name from the group, the file row
// the display name of the file's folder, both through bindings that follow renames.
class CVWhereItem final : public platform::Object {
public:
    static inline const quint64 SeparatorSortOrder = 9223372036854775806ull;    // 2^63 - 2
    static inline const quint64 FileLocationSortOrder = 9223372036854775807ull; // 2^63 - 1
    static constexpr quint64 TrashFolderSortOrder = 100;

    static std::unique_ptr<CVWhereItem> whereItemForGroup(CVGroup* group);
    static std::unique_ptr<CVWhereItem> whereItemForItem(CVItem* item);
    static std::unique_ptr<CVWhereItem> whereItemSeparator();

    CVWhereItem();
    ~CVWhereItem() override;

    QString name() const { return m_name; }
    void setName(const QString& name);
    platform::Object* representedObject() const { return m_representedObject; }
    bool isSeparator() const { return m_isSeparator; }
    bool isGroup() const;
    CVGroup* group() const;
    CVItem* item() const;

    // Rows sort by this, then by name in Finder order.
    quint64 sortOrder() const;
    QImage iconImage() const;
    // The file URL of the folder that holds the item's file; empty for other rows.
    QUrl itemDirectoryURL() const;
    // The chain the path bar shows for a group row, outermost first; empty for other rows.
    QList<CVGroup*> groupsPath() const;

    // Rows in the order the table shows them.
    static bool lessThan(const CVWhereItem* row, const CVWhereItem* other);

    QString className() const override { return QStringLiteral("CVWhereItem"); }

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    QString m_name;
    platform::Object* m_representedObject = nullptr;
    bool m_isSeparator = false;
};
