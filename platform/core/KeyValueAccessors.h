#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace platform {

class Object;
class Error;

// The table of key-value coding accessors of one class, chained to its base class's table. Built once
// per class, usually through the Accessors<T> template (platform/core/Accessors.h).
class KeyValueAccessors {
public:
    using Getter = std::function<QVariant(const Object*)>;
    using Setter = std::function<void(Object*, const QVariant&)>;
    using Validator = std::function<bool(Object*, QVariant&, Error*)>;

    struct Entry {
        Getter getter;
        Setter setter;
        Validator validator;
    };

    explicit KeyValueAccessors(const KeyValueAccessors* parent = nullptr)
        : m_parent(parent)
    {
    }

    // The entry for key in this table or a base class's, or null.
    const Entry* find(const QString& key) const
    {
        for (const KeyValueAccessors* table = this; table; table = table->m_parent) {
            auto it = table->m_entries.constFind(key);
            if (it != table->m_entries.constEnd())
                return &it.value();
        }
        return nullptr;
    }

    QStringList keys() const
    {
        QStringList result = m_parent ? m_parent->keys() : QStringList();
        for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it)
            if (!result.contains(it.key()))
                result.append(it.key());
        return result;
    }

protected:
    Entry& entry(const QString& key) { return m_entries[key]; }

private:
    const KeyValueAccessors* m_parent;
    QHash<QString, Entry> m_entries;
};

} // namespace platform
