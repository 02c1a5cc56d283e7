#pragma once

#include "platform/store/PropertyDescription.h"

#include <QStringList>
#include <QVariant>

namespace platform {

enum class AttributeType {
    Undefined,
    Integer16,
    Integer32,
    Integer64,
    Double,
    Float,
    String,
    Boolean,
    Date,
    Binary,
    // Any value, kept as an archive made by the attribute's value transformer (or the default coder).
    Transformable,
};

class AttributeDescription : public PropertyDescription {
public:
    AttributeDescription() = default;

    AttributeType attributeType() const { return m_type; }
    const QVariant& defaultValue() const { return m_defaultValue; }
    // Name of the registered transformer for a transformable attribute; empty for the default coder.
    const QString& valueTransformerName() const { return m_transformerName; }
    // Classes besides the value classes a transformable attribute's archives may hold ("allowedClasses").
    const QStringList& allowedClassNames() const { return m_allowedClassNames; }

    bool isAttribute() const override { return true; }

    // "string", "integer 32", ... as written in model files; Undefined for an unknown name.
    static AttributeType typeFromName(const QString& name);
    static QString nameOfType(AttributeType type);

    // The value converted to the attribute's type (numbers from strings, booleans from numbers, ...);
    // an invalid QVariant stays invalid. Answers false when the value cannot be represented.
    bool coerceValue(QVariant& value) const;

private:
    friend class ManagedObjectModel;
    AttributeType m_type = AttributeType::Undefined;
    QVariant m_defaultValue;
    QString m_transformerName;
    QStringList m_allowedClassNames;
};

} // namespace platform
