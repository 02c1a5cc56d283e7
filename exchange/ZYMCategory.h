#pragma once

#include "platform/core/Object.h"
#include "platform/data/ArchiveCoding.h"
#include "platform/store/ManagedObjectID.h"

#include <QColor>
#include <QString>

// A category of a predecessor (ZYM) library, read from its archive: a name and a colour. The import
// makes a label of each and keeps the label's object ID here, so items and rules that name the category
// find the label (IDs of the import's own context).
class ZYMCategory : public platform::Object {
public:
    static inline const QString ClassName = QStringLiteral("ZYMCategory");

    QString className() const override { return ClassName; }
    QString description() const override;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    const QColor& color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }
    const platform::ManagedObjectID& managedObjectID() const { return m_managedObjectID; }
    void setManagedObjectID(const platform::ManagedObjectID& id) { m_managedObjectID = id; }

    static platform::ArchiveCoding archiveCoding();

private:
    QString m_name;
    QColor m_color;
    platform::ManagedObjectID m_managedObjectID;
};
