#pragma once

#include <QModelIndex>
#include <QVariant>

namespace platform {

class TableItemModel;

// The cell a table's delegate is drawing and the value it has just asked for: while a KnownCellValue
// lasts, the model answers that cell's display and object value from it instead of asking the view again
// (the style option's text is made from the same value). Drawing is on the main thread only.
class KnownCellValue {
public:
    KnownCellValue(const TableItemModel* model, const QModelIndex& index, const QVariant& value);
    ~KnownCellValue();
    KnownCellValue(const KnownCellValue&) = delete;
    KnownCellValue& operator=(const KnownCellValue&) = delete;

    // The value known for index of model, or null.
    static const QVariant* valueFor(const TableItemModel* model, const QModelIndex& index);

private:
    const KnownCellValue* m_previous;
    const TableItemModel* m_model;
    QModelIndex m_index;
    const QVariant& m_value;
};

} // namespace platform
