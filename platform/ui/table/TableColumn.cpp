#include "platform/ui/table/TableColumn.h"

#include "platform/core/Accessors.h"
#include "platform/ui/table/TableView.h"

#include <algorithm>

namespace platform {

TableColumn::TableColumn(const QString& identifier, const QString& title)
    : m_identifier(identifier)
    , m_title(title)
{
}

TableColumn::~TableColumn() = default;

const KeyValueAccessors* TableColumn::accessors() const
{
    static const Accessors<TableColumn> table = Accessors<TableColumn>(Object::accessors())
        .property("identifier", &TableColumn::identifier)
        .property("title", &TableColumn::title, &TableColumn::setTitle)
        .property("width", &TableColumn::width, &TableColumn::setWidth)
        .property("hidden", &TableColumn::isHidden, &TableColumn::setHidden)
        .property("editable", &TableColumn::isEditable, &TableColumn::setEditable);
    return &table;
}

void TableColumn::setValueForKey(const QVariant& value, const QString& key)
{
    Object::setValueForKey(value, key);
}

void TableColumn::setTitle(const QString& title)
{
    changeValue(m_title, title, QStringLiteral("title"));
    if (m_tableView)
        m_tableView->columnDidChange(this);
}

void TableColumn::setWidth(double width)
{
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
