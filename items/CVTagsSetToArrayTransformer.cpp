/*
 * Turns a bound set of tags into a list sorted by name, leaving binding markers as they are.
 */
#include "items/CVTagsSetToArrayTransformer.h"

#include "model/CVTag.h"
#include "platform/binding/BindingMarker.h"
#include "util/StringExtensions.h"

#include <algorithm>

QVariant CVTagsSetToArrayTransformer::transformedValue(const QVariant& value) const
{
    if (platform::isMarker(value))
        return value;
    QVariantList tags = members(value);
    auto name = [](const QVariant& tag) {
        const auto* object = dynamic_cast<const CVTag*>(platform::toObject(tag));
        return object ? object->name() : tag.toString();
    };
    // A stable sort keeps tags with equal names in the order members() gave them.
    std::stable_sort(tags.begin(), tags.end(), [&](const QVariant& a, const QVariant& b) {
        return HSExtensions::filenameCompare(name(a), name(b)) < 0;
    });
    return tags;
}
