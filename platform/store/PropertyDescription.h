#pragma once

#include <QString>
#include <QVariantMap>

namespace platform {

class EntityDescription;

// A named property of an entity: an attribute or a relationship. Descriptions belong to their model and
// are immutable once the model is loaded.
class PropertyDescription {
public:
    virtual ~PropertyDescription() = default;
    PropertyDescription(const PropertyDescription&) = delete;
    PropertyDescription& operator=(const PropertyDescription&) = delete;

    const QString& name() const { return m_name; }
    // The entity that declares the property (a sub-entity inherits it unchanged).
    const EntityDescription* entity() const { return m_entity; }
    bool isOptional() const { return m_optional; }
    bool isTransient() const { return m_transient; }
    bool isIndexed() const { return m_indexed; }
    const QVariantMap& userInfo() const { return m_userInfo; }

    virtual bool isAttribute() const { return false; }
    virtual bool isRelationship() const { return false; }

protected:
    PropertyDescription() = default;

private:
    friend class ManagedObjectModel;
    friend class EntityDescription;
    QString m_name;
    const EntityDescription* m_entity = nullptr;
    bool m_optional = true;
    bool m_transient = false;
    bool m_indexed = false;
    QVariantMap m_userInfo;
};

} // namespace platform
