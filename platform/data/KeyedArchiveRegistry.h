#pragma once

#include "platform/data/ArchiveCoding.h"

#include <QHash>
#include <QReadWriteLock>

#include <optional>

namespace platform {

// The codings keyed archives use, by class name. The value classes (strings, numbers, data, dates,
// arrays, dictionaries, sets, URLs, colours, fonts, paragraph styles, file wrappers) are registered
// from the start; other classes register theirs before archiving or unarchiving them. Registering a
// name again replaces its coding. Safe to use from any thread.
//
// A value is matched to a coding by its QVariant type; a platform::Object* by its className().
//
// Property lists and keyed archives write a container met again (a shared copy) once and reference it.
class KeyedArchiveRegistry {
public:
    static KeyedArchiveRegistry& shared();

    void registerCoding(const ArchiveCoding& coding);
    std::optional<ArchiveCoding> codingForClassName(const QString& className) const;
    std::optional<ArchiveCoding> codingForValue(const QVariant& value) const;

private:
    KeyedArchiveRegistry();

    mutable QReadWriteLock m_lock;
    QHash<QString, ArchiveCoding> m_byName;
    QHash<int, QString> m_byType;
};

} // namespace platform
