/*
 * Holds a column's settings and cells and tells its table, when it has one, to follow their
 * changes. A bound "value" arrives in setValueForBinding as a list with one entry per row, which
 * the table reads back by row. Edits go the other way through setBoundValue, which finds the row's
 * object through the binding and writes to it.
 */
#include "platform/ui/table/TableColumn.h"

#include "platform/core/Accessors.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/binding/Binding.h"
#include "platform/ui/cell/Cell.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/ui/table/TableView.h"

#include <QHeaderView>

#include <algorithm>

namespace platform {

TableColumn::TableColumn(const QString& identifier, const QString& title)
    : m_identifier(identifier)
    , m_title(title)
{
}

TableColumn::~TableColumn()
{
    // Bindings are released while the column is still whole, so none is left delivering values to
    // a destroyed receiver.
    unbindAll(this);
}

const KeyValueAccessors* TableColumn::accessors() const
{
    // Built once, on the first call, and shared by all columns. It extends the base class's table,
    // and identifier is given a getter but no setter.
    static const Accessors<TableColumn> table = Accessors<TableColumn>(Object::accessors())
        .property("identifier", &TableColumn::identifier)
        .property("title", &TableColumn::title, &TableColumn::setTitle)
        .property("width", &TableColumn::width, &TableColumn::setWidth)
        .property("hidden", &TableColumn::isHidden, &TableColumn::setHidden)
        .property("editable", &TableColumn::isEditable, &TableColumn::setEditable);
    return &table;
}

void TableColumn::setValueForBinding(const QVariant& value, const QString& name, const Binding& binding)
{
    if (name != QLatin1String("value")) {
        setValueForKey(value, name);
        return;
    }
    (void)binding;
    // A marker or a single value leaves the list empty, so the column then counts no bound rows.
    m_boundValues = isMarker(value) || !isCollection(value) ? QVariantList() : value.toList();
    if (m_tableView)
        m_tableView->boundColumnDidChange(this);
}

void TableColumn::setDataCell(std::unique_ptr<Cell> cell)
{
    // The cell held before is destroyed here, so a pointer taken earlier from dataCell() must not
    // be used afterwards.
    m_dataCell = std::move(cell);
    if (m_tableView)
        m_tableView->viewport()->update();
}

void TableColumn::setHeaderCell(std::unique_ptr<Cell> cell)
{
    m_headerCell = std::move(cell);
    if (m_tableView)
        m_tableView->header()->viewport()->update();
}

bool TableColumn::hasBoundValues() const
{
    // Tells whether a binding exists, not whether it has delivered rows.
    return bindingForName(this, QStringLiteral("value"));
}

bool TableColumn::setBoundValue(const QVariant& value, qsizetype row, Error* error)
{
    const Binding* binding = bindingForName(this, QStringLiteral("value"));
    if (!binding || !binding->observedObject())
        return false;
    // "arrangedObjects.name": the collection at the first key, the row's element, the rest of the path.
    const QString keyPath = binding->keyPath();
    // For "arrangedObjects.address.city" the collection key is "arrangedObjects" and the rest is
    // "address.city"; validation then asks the row's address about "city".
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // The objects are fetched anew because m_boundValues holds the shown values, not the objects
    // they came from.
    const QVariantList rows = binding->observedObject()->valueForKey(keyPath.left(dot)).toList();
    if (row < 0 || row >= rows.size())
        return false;
    const QString rest = keyPath.mid(dot + 1);
    QVariant modelValue = value;
    if (binding->validatesImmediately()) {
        const qsizetype last = rest.lastIndexOf(QLatin1Char('.'));
        Object* owner = toObject(last < 0 ? rows.at(row) : platform::valueForKeyPath(rows.at(row), rest.left(last)));
        // A refused value leaves the model untouched. Error can be filled only here, so the
        // earlier false returns leave it as it was.
        if (owner && !owner->validateValueForKey(modelValue, last < 0 ? rest : rest.mid(last + 1), error))
            return false;
    }
    platform::setValueForKeyPath(rows.at(row), modelValue, rest);
    return true;
}

void TableColumn::setTitle(const QString& title)
{
    changeValue(m_title, title, QStringLiteral("title"));
    if (m_tableView)
        m_tableView->columnDidChange(this);
}

void TableColumn::setWidth(double width)
{
    // The upper limit is raised to the minimum when they cross, since std::clamp needs ordered
    // limits: minimum 300 with maximum 200 gives a width of 300.
    changeValue(m_width, std::clamp(width, m_minWidth, std::max(m_minWidth, m_maxWidth)), QStringLiteral("width"));
    if (m_tableView)
        m_tableView->columnDidChange(this);
}

void TableColumn::setMinWidth(double width)
{
    m_minWidth = std::max(0.0, width);
    setWidth(m_width);
}

void TableColumn::setMaxWidth(double width)
{
    // A maximum below the minimum becomes the minimum, and the current width is then clamped
    // again: a limit of 50 shrinks a width of 100 to 50.
    m_maxWidth = std::max(m_minWidth, width);
    setWidth(m_width);
}

void TableColumn::setHidden(bool hidden)
{
    changeValue(m_hidden, hidden, QStringLiteral("hidden"));
    if (m_tableView)
        m_tableView->columnDidChange(this);
}

} // namespace platform
