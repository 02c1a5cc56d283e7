#pragma once

#include "platform/core/Object.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class ManagedObjectContext;

// An object of the store, owned by its context. Attributes and relationships are read and written by
// key (key-value coding, with will/did change notices); a subclass may register its own accessors for
// modelled keys (they take precedence) and for derived keys, and builds on primitiveValueForKey /
// setPrimitiveValueForKey, which change values without notices but still count as changes to save.
//
// Life cycle: inserted objects get awakeFromInsert, fetched ones awakeFromFetch when their values first
// arrive; willSave runs before each save that touches the object; didTurnIntoFault after it drops its
// values (refresh without merging, rollback, reset or deletion by save). A fault fires on first access.
class ManagedObject : public Object {
public:
    ManagedObject();
    ~ManagedObject() override;

    // Null once the object is detached (deleted by a save, or inserted and rolled back).
    ManagedObjectContext* managedObjectContext() const { return m_detached ? nullptr : m_context; }
    const EntityDescription* entity() const { return m_entity; }
    ManagedObjectID objectID() const;

    bool isInserted() const { return m_inserted; }
    bool isUpdated() const { return m_updated && !m_inserted && !m_deleted; }
    bool isDeleted() const { return m_deleted; }
    bool isFault() const { return m_fault; }
    bool hasChanges() const { return m_inserted || m_deleted || m_updated; }

    // Key-value coding over the modelled properties. To-one values travel as Object*, to-many values as
    // a QVariantList of Object*.
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool hasKey(const QString& key) const override;
    bool validateValueForKey(QVariant& value, const QString& key, Error* error = nullptr) override;

    // The modelled property's value with will/did change notices (what setValueForKey does for a key
    // the subclass does not override).
    QVariant managedValueForKey(const QString& key) const;
    void setManagedValueForKey(const QVariant& value, const QString& key);
    QVariant primitiveValueForKey(const QString& key) const;
    void setPrimitiveValueForKey(const QVariant& value, const QString& key);

    // To-one and to-many relationships as objects.
    ManagedObject* objectForKey(const QString& key) const;
    QList<ManagedObject*> objectsForKey(const QString& key) const;
    // Whether the to-many relationship key holds object, in constant time for large relationships.
    bool containsObjectForKey(const ManagedObject* object, const QString& key) const;
    // To-many changes with set-mutation notices (Union / Minus); the inverse side follows.
    void addObjects(const QList<ManagedObject*>& objects, const QString& key);
    void removeObjects(const QList<ManagedObject*>& objects, const QString& key);
    void addObject(ManagedObject* object, const QString& key) { addObjects({object}, key); }
    void removeObject(ManagedObject* object, const QString& key) { removeObjects({object}, key); }

    // Property name -> new value for every stored property changed since the last save or fetch.
    QVariantMap changedValues() const;
    // Whether key's stored value differs from its last saved (or fetched) one, as changedValues would
    // tell, without building the other changes: for an inserted object, whether key has a value.
    bool hasChangedValueForKey(const QString& key) const;
    // The last saved (or fetched) values of keys (every property when keys is empty).
    QVariantMap committedValuesForKeys(const QStringList& keys = {}) const;

    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}
    virtual void willSave() {}
    virtual void didSave() {}
    virtual void willTurnIntoFault() {}
    virtual void didTurnIntoFault() {}

    QString className() const override;
    QString description() const override;

    // Classes of managed objects by the class names of entities; an unregistered class name makes plain
    // ManagedObjects.
    using Factory = std::function<ManagedObject*()>;
    static void registerClass(const QString& className, Factory factory);
    template <class T>
    static void registerClass(const QString& className)
    {
        registerClass(className, [] { return static_cast<ManagedObject*>(new T); });
    }
    static ManagedObject* createInstance(const QString& className);

private:
    friend class ManagedObjectContext;
    // The members of one loaded to-many, in order. Small sets (most are) search the list; larger ones
    // keep each member's place in a hash beside it, and a removal leaves a hole that the next read of the
    // list closes, so adding, removing and testing a member take constant time on average.
    class ToMany {
    public:
        ToMany() = default;
        ToMany(ToMany&&) = default;
        ToMany& operator=(ToMany&&) = default;

        const QList<ManagedObject*>& list() const
        {
            if (m_holes > 0)
                compact();
            return m_list;
        }
        qsizetype size() const { return m_list.size() - m_holes; }
        bool contains(ManagedObject* object) const
        {
            return m_places ? m_places->contains(object) : (m_holes == 0 && m_list.contains(object));
        }
        void append(ManagedObject* object)
        {
            if (m_places) {
                m_places->insert(object, m_list.size());
                m_list.append(object);
            } else {
                m_list.append(object);
                if (m_list.size() > 16)
                    index();
            }
        }
        void remove(ManagedObject* object)
        {
            if (!m_places) {
                m_list.removeOne(object);
                return;
            }
            auto it = m_places->find(object);
            if (it == m_places->end())
                return;
            m_list[it.value()] = nullptr;
            m_places->erase(it);
            ++m_holes;
            if (m_holes > 64 && m_holes > m_list.size() / 2)
                compact();
        }
        void assign(const QList<ManagedObject*>& members)
        {
            m_list = members;
            m_holes = 0;
            m_places.reset();
            if (m_list.size() > 16)
                index();
        }

    private:
        void index() const
        {
            m_places = std::make_unique<QHash<ManagedObject*, qsizetype>>();
            m_places->reserve(m_list.size());
            for (qsizetype i = 0; i < m_list.size(); ++i)
                m_places->insert(m_list.at(i), i);
        }
        void compact() const
        {
            m_list.removeAll(nullptr);
            m_holes = 0;
            index();
        }
        mutable QList<ManagedObject*> m_list;
        mutable std::unique_ptr<QHash<ManagedObject*, qsizetype>> m_places;
        mutable qsizetype m_holes = 0;
    };
    // Loaded to-manys by property index; a handful per object, so a flat list.
    struct ToManyTable {
        std::vector<std::pair<int, ToMany>> entries;
        ToMany* find(int index)
        {
            for (auto& entry : entries) {
                if (entry.first == index)
                    return &entry.second;
            }
            return nullptr;
        }
        ToMany& set(int index, ToMany&& value)
        {
            if (ToMany* existing = find(index)) {
                *existing = std::move(value);
                return *existing;
            }
            entries.emplace_back(index, std::move(value));
            return entries.back().second;
        }
        bool remove(int index)
        {
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->first == index) {
                    entries.erase(it);
                    return true;
                }
            }
            return false;
        }
    };
    struct Changes {
        QHash<int, QVariant> values;              // committed value of each changed attribute / to-one
        QHash<int, QList<ManagedObject*>> toMany; // committed members of each changed to-many
    };

    void fireFaultIfNeeded() const;
    QVariant value(int index) const;
    void setValue(int index, const QVariant& value, bool notify);
    ToMany& toMany(int index) const;
    void recordChange(int index);
    void setToOne(int index, ManagedObject* target, bool notify, bool maintainInverse);
    void insertIntoToMany(int index, const QList<ManagedObject*>& objects, bool notify, bool maintainInverse);
    void removeFromToMany(int index, const QList<ManagedObject*>& objects, bool notify, bool maintainInverse);
    void setToMany(int index, const QList<ManagedObject*>& objects, bool notify, bool maintainInverse);
    int inverseIndex(const RelationshipDescription* relationship, const ManagedObject* target) const;
    void clearValues();
    void resetChanges();

    ManagedObjectContext* m_context = nullptr;
    const EntityDescription* m_entity = nullptr;
    qint64 m_primaryKey = 0;
    quint64 m_temporaryNumber = 0;
    qint64 m_version = 0;
    mutable std::vector<QVariant> m_values;
    mutable std::unique_ptr<ToManyTable> m_toMany;
    std::unique_ptr<Changes> m_changes;
    mutable bool m_fault = false;
    bool m_inserted = false;
    bool m_deleted = false;
    bool m_updated = false;
    bool m_pending = false;
    mutable bool m_missing = false;
    bool m_detached = false;
};

} // namespace platform
