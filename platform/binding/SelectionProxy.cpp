/*
 * Lets one object answer key reads for a whole group and passes their changes on to its own
 * observers. Reading or observing a key records it in m_watched and registers one shared watcher
 * on the selected objects. The watcher turns a change of such an object into will and did
 * announcements of the proxy keys recorded for that key. m_watched outlives a change of selection,
 * so setSelectedObjects can register the new objects for the keys already asked for.
 */
#include "platform/binding/SelectionProxy.h"

#include "platform/core/KeyValueCoding.h"
#include "platform/binding/BindingMarker.h"

namespace platform {

class SelectionProxy::Watcher final : public KeyValueObserver {
public:
    explicit Watcher(SelectionProxy* proxy)
        : m_proxy(proxy)
    {
    }
    void observeValueForKeyPath(const QString& keyPath, Object*, const KeyValueChange& change, void*) override
    {
        // While setValueForKey writes to the objects it announces the key itself, so their own
        // notifications are dropped here.
        if (m_proxy->m_setting)
            return;
        if (change.isPrior)
            m_proxy->objectKeyWillChange(keyPath);
        else
            m_proxy->objectKeyDidChange(keyPath);
    }
    void observedObjectWillGoAway(Object* object) override { m_proxy->selectedObjectWillGoAway(object); }

private:
    SelectionProxy* m_proxy;
};

SelectionProxy::SelectionProxy()
    : m_watcher(std::make_unique<Watcher>(this))
{
}

SelectionProxy::~SelectionProxy()
{
    unobserveObjects();
}

void SelectionProxy::setSelectedObjects(const QVariantList& objects)
{
    // The watcher must come off the old objects while m_objects still lists them; after the
    // assignment they could no longer be reached to unregister it.
    unobserveObjects();
    m_objects = objects;
    for (auto it = m_watched.constBegin(); it != m_watched.constEnd(); ++it)
        observeObjects(it.key());
}

void SelectionProxy::observeObjects(const QString& objectKey) const
{
    for (const QVariant& value : m_objects)
        if (Object* object = toObject(value))
            object->addObserver(m_watcher.get(), objectKey, ObservingOption::Prior);
}

void SelectionProxy::unobserveObjects()
{
    for (const QVariant& value : m_objects)
        if (Object* object = toObject(value))
            object->removeObserver(m_watcher.get());
}

void SelectionProxy::selectedObjectWillGoAway(Object* object)
{
    // Its registrations end with it; the selection answers for the objects that remain.
    m_objects.removeIf([object](const QVariant& value) { return toObject(value) == object; });
}

void SelectionProxy::watch(const QString& objectKey, const QString& announcedKey) const
{
    if (objectKey.isEmpty() || objectKey.startsWith(QLatin1Char('@')))
        return;
    // The objects are registered once per key, when it is first seen. A later announced key just
    // joins the set, so "size" can announce both "size" and "@sum".
    auto it = m_watched.find(objectKey);
    if (it == m_watched.end()) {
        m_watched.insert(objectKey, { announcedKey });
        observeObjects(objectKey);
    } else {
        it.value().insert(announcedKey);
    }
}

void SelectionProxy::objectKeyWillChange(const QString& objectKey)
{
    // value() returns a copy of the set, so an observer that makes the proxy watch another key
    // during the announcement does not disturb this loop.
    for (const QString& key : m_watched.value(objectKey))
        willChangeValueForKey(key);
}

void SelectionProxy::objectKeyDidChange(const QString& objectKey)
{
    for (const QString& key : m_watched.value(objectKey))
        didChangeValueForKey(key);
}

QVariant SelectionProxy::valueForKey(const QString& key) const
{
    // Operators are answered by valueForOperatorPath with the rest of their path.
    if (key.startsWith(QLatin1Char('@')))
        return {};
    // Watching comes before the empty check, so a key read while nothing is selected is still
    // observed on objects selected later.
    watch(key, key);
    if (m_objects.isEmpty())
        return noSelectionMarker();
    // A key that some selected object does not have does not apply to the selection.
    if (key != QLatin1String("self"))
        for (const QVariant& value : m_objects)
            if (Object* object = toObject(value); object && !object->hasKey(key))
                return notApplicableMarker();
    QVariant common = platform::valueForKey(m_objects.first(), key);
    // Compares with the first object's value and stops at the first difference: 10, 10, 20 gives
    // the multiple-values marker at i = 2.
    for (qsizetype i = 1; i < m_objects.size(); ++i)
        if (platform::valueForKey(m_objects.at(i), key) != common)
            return multipleValuesMarker();
    return common;
}

void SelectionProxy::setValueForKey(const QVariant& value, const QString& key)
{
    if (m_objects.isEmpty())
        return;
    // One announcement for the whole change rather than one per selected object.
    const bool announce = m_watched.contains(key);
    if (announce)
        objectKeyWillChange(key);
    m_setting = true;
    // Iterates over a copy, as a setter may lead to a new selection while the loop runs.
    const QVariantList objects = m_objects;
    for (const QVariant& object : objects)
        platform::setValueForKey(object, value, key);
    m_setting = false;
    if (announce)
        objectKeyDidChange(key);
}

bool SelectionProxy::validateValueForKey(QVariant& value, const QString& key, Error* error)
{
    // The value is passed by reference, so an object sees what earlier ones made of it. The first
    // refusal ends the loop; an empty selection accepts the value.
    for (const QVariant& element : std::as_const(m_objects))
        if (Object* object = toObject(element))
            if (!object->validateValueForKey(value, key, error))
                return false;
    return true;
}

bool SelectionProxy::hasKey(const QString&) const
{
    // A key the objects lack is answered by valueForKey with the not-applicable marker instead.
    return true;
}

QVariant SelectionProxy::valueForOperatorPath(const QString& operatorPath) const
{
    const qsizetype dot = operatorPath.indexOf(QLatin1Char('.'));
    const QString op = dot < 0 ? operatorPath : operatorPath.left(dot);
    // For "@sum.size", op is "@sum" and a change of "size" announces "@sum". "@count" has no dot,
    // so no object key is watched for it.
    if (dot >= 0) {
        const QString rest = operatorPath.mid(dot + 1);
        watch(rest.section(QLatin1Char('.'), 0, 0), op);
    }
    if (m_objects.isEmpty())
        return noSelectionMarker();
    return platform::valueForKeyPath(QVariant(m_objects), operatorPath);
}

QStringList SelectionProxy::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // Called for its side effect: the watcher announces the changes, so there are no dependent key
    // paths to return.
    watch(key, key);
    return {};
}

} // namespace platform
