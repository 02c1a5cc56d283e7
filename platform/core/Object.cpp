#include "platform/core/Object.h"

#include "platform/core/KeyValueCoding.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <cxxabi.h>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <typeinfo>
#include <vector>

namespace platform {

namespace {

// Dependent keys may name each other; deeper chains than this are declaration mistakes, not models.
constexpr int MaximumDependencyDepth = 12;

quint64 nextObservationId()
{
    static std::atomic<quint64> next { 1 };
    return next++;
}

QVariantList listValue(const QVariant& value)
{
    if (!value.isValid())
        return {};
    return value.toList();
}

} // namespace

// One registration of interest in a key path of an object. A simple key is watched directly on the
// object; "first.rest" watches first on the object and rest, through a child observation, on first's
// current value, re-made whenever first changes; the keys that first depends on are watched by
// dependency observations. Internal observations report to their parent with prior notifications, and the
// observation at the top computes old and new values of its whole key path.
class Observation final : public KeyValueObserver {
public:
    Observation(Object* root, const QString& keyPath, KeyValueObserver* target, ObservingOptions options,
                void* context, Object* reportObject, const QString& reportPath, int depth)
        : m_id(nextObservationId())
        , m_root(root)
        , m_keyPath(keyPath)
        , m_target(target)
        , m_options(options)
        , m_context(context)
        , m_reportObject(reportObject)
        , m_reportPath(reportPath)
        , m_depth(depth)
    {
        const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
        m_first = dot < 0 ? keyPath : keyPath.left(dot);
        m_rest = dot < 0 ? QString() : keyPath.mid(dot + 1);
    }

    ~Observation() override { detach(); }

    void attach();
    void detach();
    void rootDestroyed()
    {
        m_dependencies.clear();
        m_child.reset();
        m_root = nullptr;
    }

    quint64 id() const { return m_id; }
    const QString& first() const { return m_first; }
    const QString& keyPath() const { return m_keyPath; }
    KeyValueObserver* target() const { return m_target; }
    void* context() const { return m_context; }

    // A direct change of first on the root. record carries the collection details of indexed and set
    // mutations; a plain setting has none.
    struct Record {
        ChangeKind kind = ChangeKind::Setting;
        QList<qsizetype> indexes;
        QVariant oldElements;
        QVariant newElements;
        bool direct = false;
    };
    void willChange(const Record& record);
    void didChange(const Record& record);

    void observeValueForKeyPath(const QString&, Object*, const KeyValueChange& change, void*) override
    {
        Record record;
        if (change.isPrior)
            willChange(record);
        else
            didChange(record);
    }

    void sendInitial()
    {
        KeyValueChange change;
        if (m_options & ObservingOption::New)
            change.newValue = currentValue();
        deliver(change);
    }

private:
    QVariant currentValue() const
    {
        if (!m_root)
            return {};
        return m_rest.isEmpty() ? m_root->valueForKey(m_first) : m_root->valueForKeyPath(m_keyPath);
    }
    void rewireChild();
    void deliver(const KeyValueChange& change)
    {
        // The target may remove this observation from inside the call: nothing touches this afterwards.
        m_target->observeValueForKeyPath(m_reportPath, m_reportObject, change, m_context);
    }

    quint64 m_id;
    Object* m_root;
    QString m_keyPath;
    QString m_first;
    QString m_rest;
    KeyValueObserver* m_target;
    ObservingOptions m_options;
    void* m_context;
    Object* m_reportObject;
    QString m_reportPath;
    int m_depth;
    std::unique_ptr<Observation> m_child;
    std::vector<std::unique_ptr<Observation>> m_dependencies;
    QList<QVariant> m_oldValues;
    bool m_attached = false;
};

// The observation state of one object: the registrations it owns (made by addObserver on it), the
// observations (its own or other objects' children) interested in each of its keys, and the change
// records of will/did pairs in progress.
class ObservationInfo {
public:
    explicit ObservationInfo(Object* owner)
        : m_owner(owner)
    {
    }

    ~ObservationInfo()
    {
        // Registrations owned here go first; what remains are observations owned elsewhere (children of
        // other objects' key paths) that must not reach back into this object. Each is taken out before it
        // is told, since telling it may withdraw others (its own dependencies on this object).
        m_owned.clear();
        while (!m_interested.empty()) {
            Observation* observation = m_interested.back().observation;
            m_interested.pop_back();
            observation->rootDestroyed();
        }
    }

    void add(std::unique_ptr<Observation> observation)
    {
        Observation* raw = observation.get();
        m_owned.push_back(std::move(observation));
        raw->attach();
    }

    // With a key path, removes the most recent matching registration (any context when context is null);
    // without one, every registration of the observer.
    void removeOwned(KeyValueObserver* observer, const QString* keyPath, void* context)
    {
        for (auto it = m_owned.end(); it != m_owned.begin();) {
            --it;
            Observation* observation = it->get();
            const bool matches = observation->target() == observer
                                 && (!keyPath || observation->keyPath() == *keyPath)
                                 && (!context || observation->context() == context);
            if (!matches)
                continue;
            it = m_owned.erase(it);
            if (keyPath)
                return;
        }
    }

    void enlist(Observation* observation)
    {
        m_interested.push_back({ observation, observation->id(), qHash(observation->first()) });
    }

    void withdraw(Observation* observation)
    {
        // Observations mostly go in the reverse order they came, so the search starts at the end.
        for (auto it = m_interested.end(); it != m_interested.begin();) {
            --it;
            if (it->observation == observation) {
                m_interested.erase(it);
                ++m_withdrawals;
                return;
            }
        }
    }

    bool empty() const { return m_interested.empty(); }

    // The owner is going away: every observer still registered on it hears so once. An observer may
    // remove registrations (its own or others') from inside the call, so each is looked up again first.
    void tellObserversOfGoingAway()
    {
        std::vector<KeyValueObserver*> told;
        for (;;) {
            KeyValueObserver* next = nullptr;
            for (const auto& observation : m_owned)
                if (std::find(told.begin(), told.end(), observation->target()) == told.end()) {
                    next = observation->target();
                    break;
                }
            if (!next)
                return;
            told.push_back(next);
            next->observedObjectWillGoAway(m_owner);
        }
    }

    void willChange(const QString& key, Observation::Record record)
    {
        m_pending.append({ key, record });
        forEachInterested(key, [&](Observation* observation) { observation->willChange(record); });
    }

    void didChange(const QString& key, const std::function<void(Observation::Record&)>& complete)
    {
        Observation::Record record;
        for (qsizetype i = m_pending.size() - 1; i >= 0; --i)
            if (m_pending.at(i).first == key) {
                record = m_pending.takeAt(i).second;
                break;
            }
        if (!isObserved(key))
            return;
        if (complete)
            complete(record);
        forEachInterested(key, [&](Observation* observation) { observation->didChange(record); });
    }

    Object* owner() const { return m_owner; }

private:
    // One observation interested in a key of the owner. Most objects have a handful, so a list searched
    // from the end is both smaller and faster than hash tables, which matters for the first observation
    // of many objects (a tree controller watching every node's children).
    struct Interest {
        Observation* observation;
        quint64 id;
        size_t keyHash;
    };

    bool isObserved(const QString& key) const
    {
        const size_t hash = qHash(key);
        for (const Interest& interest : m_interested)
            if (interest.keyHash == hash && interest.observation->first() == key)
                return true;
        return false;
    }

    bool isLive(quint64 id) const
    {
        for (auto it = m_interested.crbegin(); it != m_interested.crend(); ++it)
            if (it->id == id)
                return true;
        return false;
    }

    template <class F>
    void forEachInterested(const QString& key, F&& call)
    {
        // A snapshot: an observation removed by an earlier observer's callback is skipped (ids, not
        // addresses, tell whether it is still there), and one added during the delivery waits for the
        // next change. Delivery follows the order of registration.
        const size_t hash = qHash(key);
        QVarLengthArray<Interest, 8> snapshot;
        for (const Interest& interest : m_interested)
            if (interest.keyHash == hash && interest.observation->first() == key)
                snapshot.append(interest);
        const quint64 withdrawals = m_withdrawals;
        for (const Interest& interest : snapshot) {
            if (m_withdrawals != withdrawals && !isLive(interest.id))
                continue;
            call(interest.observation);
        }
    }

    Object* m_owner;
    std::vector<std::unique_ptr<Observation>> m_owned;
    std::vector<Interest> m_interested;
    quint64 m_withdrawals = 0;
    // Will/did pairs in progress, innermost last; pairs nest, so a did takes the latest will of its key.
    QList<std::pair<QString, Observation::Record>> m_pending;
};

void Observation::attach()
{
    if (m_attached || !m_root)
        return;
    m_attached = true;
    m_root->observationInfo().enlist(this);
    if (m_depth < MaximumDependencyDepth) {
        const QStringList affecting = m_root->keyPathsForValuesAffectingValueForKey(m_first);
        for (const QString& path : affecting) {
            if (path == m_first)
                continue;
            auto dependency = std::make_unique<Observation>(m_root, path, this, ObservingOption::Prior, nullptr,
                                                            m_root, path, m_depth + 1);
            dependency->attach();
            m_dependencies.push_back(std::move(dependency));
        }
    }
    rewireChild();
}

void Observation::detach()
{
    m_dependencies.clear();
    m_child.reset();
    if (m_attached && m_root)
        m_root->observationInfo().withdraw(this);
    m_attached = false;
}

void Observation::rewireChild()
{
    m_child.reset();
    if (m_rest.isEmpty() || !m_root)
        return;
    Object* next = toObject(m_root->valueForKey(m_first));
    if (!next)
        return;
    m_child = std::make_unique<Observation>(next, m_rest, this, ObservingOption::Prior, nullptr, next, m_rest,
                                            m_depth);
    m_child->attach();
}

void Observation::willChange(const Record& record)
{
    const bool simple = m_rest.isEmpty() && record.direct;
    if (m_options & ObservingOption::Old) {
        if (simple && record.kind != ChangeKind::Setting)
            m_oldValues.append(record.oldElements);
        else
            m_oldValues.append(currentValue());
    }
    if (m_options & ObservingOption::Prior) {
        KeyValueChange change;
        change.isPrior = true;
        change.kind = simple ? record.kind : ChangeKind::Setting;
        change.indexes = simple ? record.indexes : QList<qsizetype>();
        if (m_options & ObservingOption::Old && !m_oldValues.isEmpty())
            change.oldValue = m_oldValues.last();
        deliver(change);
    }
}

void Observation::didChange(const Record& record)
{
    const bool simple = m_rest.isEmpty() && record.direct;
    if (record.direct && !m_rest.isEmpty())
        rewireChild();
    KeyValueChange change;
    change.kind = simple ? record.kind : ChangeKind::Setting;
    if (simple)
        change.indexes = record.indexes;
    if ((m_options & ObservingOption::Old) && !m_oldValues.isEmpty())
        change.oldValue = m_oldValues.takeLast();
    if (m_options & ObservingOption::New) {
        if (simple && record.kind != ChangeKind::Setting)
            change.newValue = record.newElements;
        else
            change.newValue = currentValue();
    }
    deliver(change);
}

// Object

Object::Object() = default;

Object::~Object()
{
    if (m_observationInfo)
        m_observationInfo->tellObserversOfGoingAway();
}

ObservationInfo& Object::observationInfo()
{
    if (!m_observationInfo)
        m_observationInfo = std::make_unique<ObservationInfo>(this);
    return *m_observationInfo;
}

const KeyValueAccessors* Object::accessors() const
{
    return nullptr;
}

bool Object::hasKey(const QString& key) const
{
    const KeyValueAccessors* table = accessors();
    return table && table->find(key);
}

QVariant Object::valueForKey(const QString& key) const
{
    if (const KeyValueAccessors* table = accessors())
        if (const auto* entry = table->find(key); entry && entry->getter)
            return entry->getter(this);
    if (key == QLatin1String("self"))
        return fromObject(const_cast<Object*>(this));
    return valueForUndefinedKey(key);
}

void Object::setValueForKey(const QVariant& value, const QString& key)
{
    if (const KeyValueAccessors* table = accessors())
        if (const auto* entry = table->find(key); entry && entry->setter) {
            entry->setter(this, value);
            return;
        }
    setValueForUndefinedKey(value, key);
}

QVariant Object::valueForKeyPath(const QString& keyPath) const
{
    return platform::valueForKeyPath(fromObject(const_cast<Object*>(this)), keyPath);
}

void Object::setValueForKeyPath(const QVariant& value, const QString& keyPath)
{
    platform::setValueForKeyPath(fromObject(this), value, keyPath);
}

bool Object::validateValueForKey(QVariant& value, const QString& key, Error* error)
{
    if (const KeyValueAccessors* table = accessors())
        if (const auto* entry = table->find(key); entry && entry->validator)
            return entry->validator(this, value, error);
    return true;
}

QVariant Object::valueForUndefinedKey(const QString& key) const
{
    std::fprintf(stderr, "%s: this class is not key value coding-compliant for the key %s.\n",
                 qPrintable(className()), qPrintable(key));
    return {};
}

void Object::setValueForUndefinedKey(const QVariant&, const QString& key)
{
    std::fprintf(stderr, "%s: this class is not key value coding-compliant for the key %s.\n",
                 qPrintable(className()), qPrintable(key));
}

QStringList Object::keyPathsForValuesAffectingValueForKey(const QString&) const
{
    return {};
}

QString Object::className() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons >= 0 ? name.mid(colons + 2) : name;
}

QString Object::description() const
{
    return QStringLiteral("<%1: 0x%2>").arg(className()).arg(reinterpret_cast<quintptr>(this), 0, 16);
}

void Object::addObserver(KeyValueObserver* observer, const QString& keyPath, ObservingOptions options,
                         void* context)
{
    if (!observer || keyPath.isEmpty())
        return;
    auto observation = std::make_unique<Observation>(this, keyPath, observer, options, context, this, keyPath, 0);
    Observation* raw = observation.get();
    observationInfo().add(std::move(observation));
    if (options & ObservingOption::Initial)
        raw->sendInitial();
}

void Object::removeObserver(KeyValueObserver* observer, const QString& keyPath, void* context)
{
    if (m_observationInfo)
        m_observationInfo->removeOwned(observer, &keyPath, context);
}

void Object::removeObserver(KeyValueObserver* observer)
{
    if (m_observationInfo)
        m_observationInfo->removeOwned(observer, nullptr, nullptr);
}

bool Object::hasObservers() const
{
    return m_observationInfo && !m_observationInfo->empty();
}

void Object::willChangeValueForKey(const QString& key)
{
    if (!m_observationInfo)
        return;
    Observation::Record record;
    record.direct = true;
    m_observationInfo->willChange(key, record);
}

void Object::didChangeValueForKey(const QString& key)
{
    if (m_observationInfo)
        m_observationInfo->didChange(key, nullptr);
}

void Object::willChange(ChangeKind kind, const QList<qsizetype>& indexes, const QString& key)
{
    if (!m_observationInfo)
        return;
    Observation::Record record;
    record.direct = true;
    record.kind = kind;
    record.indexes = indexes;
    if (kind == ChangeKind::Removal || kind == ChangeKind::Replacement) {
        const QVariantList current = listValue(valueForKey(key));
        QVariantList removed;
        for (qsizetype index : indexes)
            if (index >= 0 && index < current.size())
                removed.append(current.at(index));
        record.oldElements = removed;
    }
    m_observationInfo->willChange(key, record);
}

void Object::didChange(ChangeKind kind, const QList<qsizetype>& indexes, const QString& key)
{
    if (!m_observationInfo)
        return;
    m_observationInfo->didChange(key, [&](Observation::Record& record) {
        record.direct = true;
        record.kind = kind;
        record.indexes = indexes;
        if (kind == ChangeKind::Insertion || kind == ChangeKind::Replacement) {
            const QVariantList current = listValue(valueForKey(key));
            QVariantList added;
            for (qsizetype index : indexes)
                if (index >= 0 && index < current.size())
                    added.append(current.at(index));
            record.newElements = added;
        }
    });
}

void Object::willChangeValueForKey(const QString& key, SetMutationKind kind, const QVariantList& objects)
{
    if (!m_observationInfo)
        return;
    const QVariantList current = listValue(valueForKey(key));
    Observation::Record record;
    record.direct = true;
    QVariantList added;
    QVariantList removed;
    switch (kind) {
    case SetMutationKind::Union:
        record.kind = ChangeKind::Insertion;
        for (const QVariant& object : objects)
            if (!current.contains(object) && !added.contains(object))
                added.append(object);
        break;
    case SetMutationKind::Minus:
        record.kind = ChangeKind::Removal;
        for (const QVariant& object : objects)
            if (current.contains(object) && !removed.contains(object))
                removed.append(object);
        break;
    case SetMutationKind::Intersect:
        record.kind = ChangeKind::Removal;
        for (const QVariant& object : current)
            if (!objects.contains(object))
                removed.append(object);
        break;
    case SetMutationKind::Set:
        record.kind = ChangeKind::Replacement;
        for (const QVariant& object : current)
            if (!objects.contains(object))
                removed.append(object);
        for (const QVariant& object : objects)
            if (!current.contains(object) && !added.contains(object))
                added.append(object);
        break;
    }
    record.oldElements = removed;
    record.newElements = added;
    m_observationInfo->willChange(key, record);
}

void Object::willChangeMembersForKey(const QString& key, const QVariantList& added, const QVariantList& removed)
{
    if (!m_observationInfo)
        return;
    Observation::Record record;
    record.direct = true;
    record.kind = removed.isEmpty() ? ChangeKind::Insertion : added.isEmpty() ? ChangeKind::Removal : ChangeKind::Replacement;
    record.oldElements = removed;
    record.newElements = added;
    m_observationInfo->willChange(key, record);
}

void Object::didChangeValueForKey(const QString& key, SetMutationKind, const QVariantList&)
{
    // The members added and removed were worked out before the change, while the old set was there.
    if (m_observationInfo)
        m_observationInfo->didChange(key, nullptr);
}

// FunctionObserver

FunctionObserver::FunctionObserver(Object* object, const QString& keyPath, ObservingOptions options,
                                   Handler handler)
    : m_object(object)
    , m_keyPath(keyPath)
    , m_handler(std::move(handler))
{
    if (m_object)
        m_object->addObserver(this, m_keyPath, options);
}

FunctionObserver::~FunctionObserver()
{
    if (m_object)
        m_object->removeObserver(this, m_keyPath);
}

void FunctionObserver::observedObjectWillGoAway(Object* object)
{
    if (object == m_object)
        m_object = nullptr;
}

void FunctionObserver::observeValueForKeyPath(const QString& keyPath, Object* object, const KeyValueChange& change,
                                              void*)
{
    if (m_handler)
        m_handler(keyPath, object, change);
}

Object* toObject(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<Object*>())
        return value.value<Object*>();
    return nullptr;
}

} // namespace platform
