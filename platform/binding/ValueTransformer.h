#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace platform {

// Converts a model value into the value a view shows, and back when allowsReverseTransformation().
// Transformers are registered under a name (the program registers its own under their class names at
// start-up) and bindings find them by the name given in their options. The standard ones,
// "NSNegateBoolean", "NSIsNil", "NSIsNotNil" and "NSUnarchiveFromData", are always registered.
class ValueTransformer {
public:
    static inline const QString NegateBooleanTransformerName = QStringLiteral("NSNegateBoolean");
    static inline const QString IsNilTransformerName = QStringLiteral("NSIsNil");
    static inline const QString IsNotNilTransformerName = QStringLiteral("NSIsNotNil");
    static inline const QString UnarchiveFromDataTransformerName = QStringLiteral("NSUnarchiveFromData");

    virtual ~ValueTransformer() = default;

    virtual QVariant transformedValue(const QVariant& value) const = 0;
    virtual bool allowsReverseTransformation() const { return false; }
    // Called only when allowsReverseTransformation(); the default answers the value unchanged.
    virtual QVariant reverseTransformedValue(const QVariant& value) const { return value; }

    // The registry. Setting a null transformer removes the name; a new one replaces the old, which
    // must no longer be in use by a binding.
    static void setValueTransformer(std::unique_ptr<ValueTransformer> transformer, const QString& name);
    static ValueTransformer* valueTransformerForName(const QString& name);
    static QStringList valueTransformerNames();
};

} // namespace platform
