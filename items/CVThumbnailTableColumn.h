#pragma once

#include "platform/core/Object.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace platform {
class TableColumn;
}

// The thumbnails table's single column, identified by "Name", and its "rating" key: reading it gives
// nothing, setting it ignores the value and redraws the column's table, so that whatever "rating" is
// bound to redraws the rows when a rating changes. The kit's table column is a closed class, so the key
// lives on this companion of the column rather than on the column itself.
class CVThumbnailTableColumn : public platform::Object {
public:
    static inline const QString CVThumbnailColumnIdentifier = QStringLiteral("Name");

    explicit CVThumbnailTableColumn(platform::TableColumn* column = nullptr);
    ~CVThumbnailTableColumn() override;

    // A new column for the thumbnails table: identifier "Name", editable.
    static std::unique_ptr<platform::TableColumn> makeColumn();

    platform::TableColumn* column() const { return m_column; }
    void setColumn(platform::TableColumn* column) { m_column = column; }
    QVariant rating() const { return {}; }
    void setRating(const QVariant& value);

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    platform::TableColumn* m_column = nullptr;
};
