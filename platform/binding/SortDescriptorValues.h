#pragma once

#include "platform/store/SortDescriptor.h"

#include <QList>
#include <QVariant>

namespace platform {

// Sort descriptors as bound values ("sortDescriptors" of tables, outlines and controllers): a list of
// SortDescriptor values in a QVariantList. Reading also takes a QList<SortDescriptor> and the
// dictionary form ("key", "ascending", "selector"); anything else, markers included, is no sort.
QVariant sortDescriptorsToVariant(const QList<SortDescriptor>& descriptors);
QList<SortDescriptor> sortDescriptorsFromVariant(const QVariant& value);

} // namespace platform
