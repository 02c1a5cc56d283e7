#pragma once

#include "platform/core/Object.h"
#include "platform/binding/BindingReceiver.h"
#include "platform/store/SortDescriptor.h"

#include <memory>
#include <optional>

namespace platform {

class Cell;
class TableView;

// One column of a table or outline: an identifier the program finds it by, a header title, its width
// and limits, whether it is hidden or editable, and the sort key a click on its header sorts by. Its
// "value" may be bound to a controller's "arrangedObjects.KEY": the table then shows one row per arranged
// object and writes edits back to it. "hidden", "title", "width" and "editable" are bindable as well.
class TableColumn final : public Object, public BindingReceiver {
public:
    explicit TableColumn(const QString& identifier, const QString& title = {});
    ~TableColumn() override;

    QString identifier() const { return m_identifier; }
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    double width() const { return m_width; }
    void setWidth(double width);
    double minWidth() const { return m_minWidth; }
    void setMinWidth(double width);
    double maxWidth() const { return m_maxWidth; }
    void setMaxWidth(double width);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    std::optional<SortDescriptor> sortDescriptorPrototype() const { return m_sortPrototype; }
    void setSortDescriptorPrototype(const std::optional<SortDescriptor>& prototype) { m_sortPrototype = prototype; }

    TableView* tableView() const { return m_tableView; }

    // The cell that draws the column's rows (one cell for every row, given each row's value before it
    // draws); without one the rows draw as plain text.
    Cell* dataCell() const { return m_dataCell.get(); }
    void setDataCell(std::unique_ptr<Cell> cell);
    // The cell that draws the column's header (a TableHeaderCell, or any cell); without one the header
    // section draws the standard way. The header gives it the column's title before it draws.
    Cell* headerCell() const { return m_headerCell.get(); }
    void setHeaderCell(std::unique_ptr<Cell> cell);

    void setValueForBinding(const QVariant& value, const QString& name, const Binding& binding) override;
    // The values of a bound "value", one per row, and the binding itself (null when not bound).
    bool hasBoundValues() const;
    QVariant boundValueAtRow(qsizetype row) const { return m_boundValues.value(row); }
    qsizetype boundRowCount() const { return m_boundValues.size(); }
    // Writes an edited value to the arranged object of row through the binding's key path.
    bool setBoundValue(const QVariant& value, qsizetype row, Error* error = nullptr);

protected:
    const KeyValueAccessors* accessors() const override;

private:
    friend class TableView;
    QString m_identifier;
    QString m_title;
    double m_width = 100;
    double m_minWidth = 10;
    double m_maxWidth = 100000;
    bool m_hidden = false;
    bool m_editable = true;
    std::optional<SortDescriptor> m_sortPrototype;
    std::unique_ptr<Cell> m_dataCell;
    std::unique_ptr<Cell> m_headerCell;
    TableView* m_tableView = nullptr;
    QVariantList m_boundValues;
};

} // namespace platform
