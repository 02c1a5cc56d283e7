/*
 * Finds the coding that archives a value or unarchives a class name. Codings are held by class
 * name, with a second index from type id to that name, and one read-write lock guards both. The
 * constructor fills them with the value codings.
 */
#include "platform/data/KeyedArchiveRegistry.h"

#include "platform/core/Object.h"
#include "platform/data/ArchiveValueCodings.h"

namespace platform {

KeyedArchiveRegistry& KeyedArchiveRegistry::shared()
{
    static KeyedArchiveRegistry registry;
    return registry;
}

KeyedArchiveRegistry::KeyedArchiveRegistry()
{
    for (const ArchiveCoding& coding : ArchiveValueCodings::all())
        registerCoding(coding);
}

void KeyedArchiveRegistry::registerCoding(const ArchiveCoding& coding)
{
    QWriteLocker locker(&m_lock);
    m_byName.insert(coding.className, coding);
    // A coding without a valid type or an encoder can be found by class name only.
    if (coding.type.isValid() && coding.encode)
        m_byType.insert(coding.type.id(), coding.className);
}

std::optional<ArchiveCoding> KeyedArchiveRegistry::codingForClassName(const QString& className) const
{
    QReadLocker locker(&m_lock);
    auto it = m_byName.constFind(className);
    if (it == m_byName.constEnd())
        return std::nullopt;
    return it.value();
}

std::optional<ArchiveCoding> KeyedArchiveRegistry::codingForValue(const QVariant& value) const
{
    if (value.metaType() == QMetaType::fromType<Object*>()) {
        const Object* object = value.value<Object*>();
        if (!object)
            return std::nullopt;
        // Runs before this method takes m_lock, since a second read lock could deadlock behind a
        // waiting writer.
        const auto coding = codingForClassName(object->className());
        if (coding && coding->encode)
            return coding;
        return std::nullopt;
    }
    QReadLocker locker(&m_lock);
    auto it = m_byType.constFind(value.metaType().id());
    if (it == m_byType.constEnd())
        return std::nullopt;
    return m_byName.value(it.value());
}

} // namespace platform
