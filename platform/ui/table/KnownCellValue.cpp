/*
 * Answers value lookups from the innermost living KnownCellValue, the others waiting behind it
 * through m_previous.
 */
#include "platform/ui/table/KnownCellValue.h"

namespace platform {

namespace {

const KnownCellValue* knownCell = nullptr;

} // namespace

// Only a reference to value is kept, so the caller's variant must outlive this object.
KnownCellValue::KnownCellValue(const TableItemModel* model, const QModelIndex& index, const QVariant& value)
    : m_previous(knownCell)
    , m_model(model)
    , m_index(index)
    , m_value(value)
{
    knownCell = this;
}

KnownCellValue::~KnownCellValue()
{
    // Correct only when instances end in reverse order of creation.
    knownCell = m_previous;
}

const QVariant* KnownCellValue::valueFor(const TableItemModel* model, const QModelIndex& index)
{
    return knownCell && knownCell->m_model == model && knownCell->m_index == index ? &knownCell->m_value : nullptr;
}

} // namespace platform
