/*
 * Converts sort descriptors to and from the variant form that bindings carry. Writing produces one
 * form, a QVariantList of descriptor values, while reading accepts several and yields an empty
 * list for the rest.
 */
#include "platform/binding/SortDescriptorValues.h"

namespace platform {

QVariant sortDescriptorsToVariant(const QList<SortDescriptor>& descriptors)
{
    QVariantList list;
    list.reserve(descriptors.size());
    for (const SortDescriptor& descriptor : descriptors)
        list.append(QVariant::fromValue(descriptor));
    return list;
}

QList<SortDescriptor> sortDescriptorsFromVariant(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QList<SortDescriptor>>())
        return value.value<QList<SortDescriptor>>();
    QList<SortDescriptor> descriptors;
    if (value.metaType().id() != QMetaType::QVariantList)
        return descriptors;
    // Elements are judged one by one, so a list may mix both forms. An element of another type is
    // skipped and the others keep their order.
    for (const QVariant& element : value.toList()) {
        if (element.metaType() == QMetaType::fromType<SortDescriptor>())
            descriptors.append(element.value<SortDescriptor>());
        else if (element.metaType().id() == QMetaType::QVariantMap)
            descriptors.append(SortDescriptor::fromVariantMap(element.toMap()));
    }
    return descriptors;
}

} // namespace platform
