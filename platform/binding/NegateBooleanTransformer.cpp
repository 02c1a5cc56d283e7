/*
 * Applies the same logical not both ways, so a round trip keeps the truth value but yields a bool.
 */
#include "platform/binding/NegateBooleanTransformer.h"

namespace platform {

QVariant NegateBooleanTransformer::transformedValue(const QVariant& value) const
{
    return !value.toBool();
}

QVariant NegateBooleanTransformer::reverseTransformedValue(const QVariant& value) const
{
    return !value.toBool();
}

} // namespace platform
