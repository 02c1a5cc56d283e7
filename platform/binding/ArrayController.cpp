/*
 * Keeps a content list, a filtered and sorted arrangement of it, and a selection stored as indexes
 * into that arrangement. Changes to content, filter or sort order compute a new arrangement,
 * translate the selection into it and swap both in through replaceArrangement. While automatic
 * rearranging is on, the content objects are observed on the keys that sorting and filtering use.
 * Those registrations depend on the content, the descriptors and the filter, so each change to one
 * of them is wrapped in unobserveContent and observeContent. Two flags, m_settingContent and
 * m_settingSortDescriptors, stop a value written to a binding from coming back as a new change.
 */
#include "platform/binding/ArrayController.h"

#include "platform/core/Accessors.h"
#include "platform/binding/Binding.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/SortDescriptorValues.h"

#include <QSet>

#include <algorithm>

namespace platform {

namespace {

// Establishes the rule for m_selectionIndexes: in range, ascending and without duplicates. With a
// count of 5, {3, 1, 1, 7} becomes {1, 3}. Code that reads first(), last() or at() by these
// indexes depends on it.
QList<qsizetype> normalized(QList<qsizetype> indexes, qsizetype count)
{
    indexes.erase(std::remove_if(indexes.begin(), indexes.end(), [count](qsizetype i) { return i < 0 || i >= count; }),
                  indexes.end());
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

QVariantList indexesToVariant(const QList<qsizetype>& indexes)
{
    QVariantList list;
    list.reserve(indexes.size());
    for (qsizetype index : indexes)
        list.append(qint64(index));
    return list;
}

// Takes the numbers as they come; range, order and duplicates are dealt with by
// setSelectionIndexes.
QList<qsizetype> indexesFromVariant(const QVariant& value)
{
    QList<qsizetype> indexes;
    for (const QVariant& element : ObjectController::listFromContent(value))
        indexes.append(qsizetype(element.toLongLong()));
    return indexes;
}

// The order is a precedence: writeContent writes to the first of these names that is bound and
// leaves the others.
const QStringList ContentBindingNames = { QStringLiteral("contentArray"), QStringLiteral("contentSet"),
                                          QStringLiteral("content") };

} // namespace

// Watches the sort and filter keys of every content object while the controller rearranges by itself.
class ArrayController::ContentObserver final : public KeyValueObserver {
public:
    explicit ContentObserver(ArrayController* controller)
        : m_controller(controller)
    {
    }
    void observeValueForKeyPath(const QString&, Object*, const KeyValueChange& change, void*) override
    {
        // The notice before a change is skipped because the object still has its old value then.
        // The flag ignores changes to observed keys that happen during the rearrangement itself,
        // which would otherwise start another one inside it.
        if (change.isPrior || m_rearranging)
            return;
        m_rearranging = true;
        m_controller->rearrangeObjects();
        m_rearranging = false;
    }

    void observedObjectWillGoAway(Object* object) override
    {
        // Drops the dying object from the list, every occurrence of it, so a later
        // unobserveContent does not call removeObserver on an object that is gone.
        std::erase(m_controller->m_observedObjects, object);
    }

private:
    ArrayController* m_controller;
    bool m_rearranging = false;
};

ArrayController::ArrayController()
    : m_contentObserver(std::make_unique<ContentObserver>(this))
{
}

ArrayController::~ArrayController()
{
    // Both steps need the members still intact: unobserveContent passes m_contentObserver to each
    // object, so it must run before that observer is destroyed.
    unbindAll(this);
    unobserveContent();
}

const KeyValueAccessors* ArrayController::accessors() const
{
    // Built once, on first use, on top of the base class's table. The setters call the ordinary
    // public methods, so a change made by key sends the same notifications and keeps the same
    // index rules as a direct call. Entries with a getter alone are values derived from the
    // arrangement, the selection or the base's state.
    static const Accessors<ArrayController> table = Accessors<ArrayController>(ObjectController::accessors())
        .value("sortDescriptors", [](const ArrayController* c) { return sortDescriptorsToVariant(c->sortDescriptors()); },
               [](ArrayController* c, const QVariant& v) { c->setSortDescriptors(sortDescriptorsFromVariant(v)); })
        .value("content", [](const ArrayController* c) { return QVariant(c->contentList()); },
               [](ArrayController* c, const QVariant& v) { c->setContent(v); })
        .property("arrangedObjects", &ArrayController::arrangedObjects)
        .value("selectionIndexes", [](const ArrayController* c) { return QVariant(indexesToVariant(c->selectionIndexes())); },
               [](ArrayController* c, const QVariant& v) { c->setSelectionIndexes(indexesFromVariant(v)); })
        .value("selectionIndex", [](const ArrayController* c) { return QVariant(qint64(c->selectionIndex())); },
               [](ArrayController* c, const QVariant& v) { c->setSelectionIndex(qsizetype(v.toLongLong())); })
        .value("selectedObjects", [](const ArrayController* c) { return QVariant(c->selectedObjects()); },
               [](ArrayController* c, const QVariant& v) { c->setSelectedObjects(listFromContent(v)); })
        .property("canSelectNext", &ArrayController::canSelectNext)
        .property("canSelectPrevious", &ArrayController::canSelectPrevious)
        .property("canInsert", &ArrayController::canInsert);
    return &table;
}

// Adds the keys whose values are computed from m_selectionIndexes. A new property derived from the
// selection belongs here as well.
QStringList ArrayController::selectionKeys() const
{
    return ObjectController::selectionKeys()
           + QStringList { QStringLiteral("selectionIndexes"), QStringLiteral("selectionIndex"),
                           QStringLiteral("canSelectNext"), QStringLiteral("canSelectPrevious") };
}

void ArrayController::setContent(const QVariant& content)
{
    // The selected objects are read first, because the indexes have meaning only in the
    // arrangement of the old content.
    const QVariantList keep = selectedObjects();
    willChangeValueForKey(QStringLiteral("content"));
    unobserveContent();
    m_contentList = listFromContent(content);
    observeContent();
    didChangeValueForKey(QStringLiteral("content"));
    rearrangeKeepingSelection(keep);
}

// Filters before sorting, so rejected objects are never compared. It changes no state, which lets
// the caller work out a new arrangement before announcing it.
QVariantList ArrayController::arrangeObjects(const QVariantList& objects) const
{
    QVariantList filtered;
    if (m_filter) {
        filtered.reserve(objects.size());
        std::copy_if(objects.begin(), objects.end(), std::back_inserter(filtered), m_filter);
    } else {
        filtered = objects;
    }
    return SortDescriptor::sortedArray(filtered, m_sortDescriptors);
}

void ArrayController::rearrangeObjects()
{
    rearrangeKeepingSelection(selectedObjects());
}

// Carries the selection over by object when m_preservesSelection is set, otherwise by position.
// With A selected in [A, B, C] and a new order [C, B, A], the first way gives index 2, still A,
// and the second keeps index 0, now C. Selected objects the filter rejects drop out of the
// selection.
void ArrayController::rearrangeKeepingSelection(const QVariantList& keepSelected)
{
    const QVariantList arranged = arrangeObjects(m_contentList);
    const QVariantList previous = m_arranged;
    // indexesOfObjects searches m_arranged, so the new list is put there for the lookup and the
    // old one restored afterwards. Without the restoring, observers told of the coming change
    // would already read the new arrangement.
    m_arranged = arranged;
    QList<qsizetype> selection = m_preservesSelection ? indexesOfObjects(keepSelected)
                                                      : normalized(m_selectionIndexes, arranged.size());
    m_arranged = previous;
    // Also applies when a filter has hidden everything that was selected: the first row takes
    // over. An empty arrangement keeps an empty selection.
    if (selection.isEmpty() && m_avoidsEmptySelection && !arranged.isEmpty())
        selection = { 0 };
    replaceArrangement(arranged, selection);
}

// Arrangement and selection change together between the will and did calls, so observers told that
// it is done never see indexes that belong to the other list. The notifications are nested,
// selection inside arrangement.
void ArrayController::replaceArrangement(const QVariantList& arranged, const QList<qsizetype>& selection)
{
    willChangeValueForKey(QStringLiteral("arrangedObjects"));
    selectionWillChange();
    m_arranged = arranged;
    m_selectionIndexes = normalized(selection, m_arranged.size());
    selectionDidChange();
    didChangeValueForKey(QStringLiteral("arrangedObjects"));
}

QList<qsizetype> ArrayController::indexesOfObjects(const QVariantList& objects) const
{
    QList<qsizetype> indexes;
    if (objects.isEmpty())
        return indexes;
    // For a few objects a linear search each is enough. Hits come in the order of the objects
    // asked for, so {C, A} in [A, B, C] gives 2, 0 and needs normalizing to 0, 2. Objects not in
    // the arrangement are skipped.
    if (objects.size() <= 4) {
        for (const QVariant& object : objects)
            if (qsizetype index = m_arranged.indexOf(object); index >= 0)
                indexes.append(index);
        return normalized(indexes, m_arranged.size());
    }
    // Many objects: one pass over the arrangement instead of a search per object.
    QSet<const void*> wanted;
    // Values that are not Objects have no pointer to hash, so they are kept aside and compared by
    // equality.
    QVariantList others;
    for (const QVariant& object : objects) {
        if (Object* pointer = toObject(object))
            wanted.insert(pointer);
        else
            others.append(object);
    }
    // The pass runs upwards and visits each position once, so the result is already sorted and
    // unique.
    for (qsizetype i = 0; i < m_arranged.size(); ++i) {
        const QVariant& element = m_arranged.at(i);
        Object* pointer = toObject(element);
        if (pointer ? wanted.contains(pointer) : others.contains(element))
            indexes.append(i);
    }
    return indexes;
}

void ArrayController::setSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    willChangeValueForKey(QStringLiteral("sortDescriptors"));
    // The old registrations are removed before the descriptors change, and observeContent then
    // works out the keys from the new ones.
    unobserveContent();
    m_sortDescriptors = descriptors;
    observeContent();
    didChangeValueForKey(QStringLiteral("sortDescriptors"));
    // A bound sort order goes back to what it is bound to.
    if (!m_settingSortDescriptors)
        if (Binding* binding = bindingForName(this, BindingName::SortDescriptors)) {
            // Writing to the model can call setValueForBinding back with the same order; the flag
            // makes it ignore that. The same flag is set when the order comes from the binding, so
            // it is not written back to where it came from.
            m_settingSortDescriptors = true;
            binding->setModelValue(sortDescriptorsToVariant(m_sortDescriptors));
            m_settingSortDescriptors = false;
        }
    rearrangeObjects();
}

// filterKeyPaths names the keys the predicate reads, which cannot be found out from a function. A
// key left out still filters, but a later change to it does not rearrange by itself.
void ArrayController::setFilterPredicate(FilterPredicate predicate, const QStringList& filterKeyPaths)
{
    willChangeValueForKey(QStringLiteral("filterPredicate"));
    unobserveContent();
    m_filter = std::move(predicate);
    // Without a filter there is nothing to watch, so paths passed along with an empty predicate
    // are dropped.
    m_filterKeyPaths = m_filter ? filterKeyPaths : QStringList();
    observeContent();
    didChangeValueForKey(QStringLiteral("filterPredicate"));
    rearrangeObjects();
}

// Wraps the predicate in a function holding its own copy of the pointer and uses the other
// overload, so observing and rearranging happen in one place. A null predicate clears the filter
// together with its key paths.
void ArrayController::setFilterPredicate(const PredicatePtr& predicate, const QStringList& filterKeyPaths)
{
    if (!predicate) {
        setFilterPredicate(FilterPredicate());
        return;
    }
    setFilterPredicate(FilterPredicate([predicate](const QVariant& object) { return predicate->evaluateWithObject(object); }),
                       filterKeyPaths);
}

// Switching it on starts the watching but does not rearrange at once; changes made while it was
// off show at the next rearrangement.
void ArrayController::setAutomaticallyRearrangesObjects(bool flag)
{
    if (flag == m_autoRearrange)
        return;
    unobserveContent();
    m_autoRearrange = flag;
    observeContent();
}

QStringList ArrayController::observedKeys() const
{
    QStringList keys;
    auto add = [&keys](const QString& keyPath) {
        // Only the first part decides whether a path can be watched: "author.name" is added whole,
        // while empty paths and those starting with "@" are skipped. A key used by both sorting
        // and filtering is added once, so one change does not arrive twice.
        const QString first = keyPath.section(QLatin1Char('.'), 0, 0);
        if (!first.isEmpty() && !first.startsWith(QLatin1Char('@')) && !keys.contains(keyPath))
            keys.append(keyPath);
    };
    for (const SortDescriptor& descriptor : m_sortDescriptors)
        add(descriptor.key());
    for (const QString& keyPath : m_filterKeyPaths)
        add(keyPath);
    return keys;
}

// Expects unobserveContent to have run before, since it appends to m_observedObjects and would
// otherwise register twice. Elements that are not Objects cannot be observed and are passed over.
void ArrayController::observeContent()
{
    if (!m_autoRearrange)
        return;
    // The keys are stored as registered, so unobserveContent removes exactly these even after
    // descriptors or filter have changed.
    m_observedKeys = observedKeys();
    if (m_observedKeys.isEmpty())
        return;
    for (const QVariant& element : std::as_const(m_contentList))
        if (Object* object = toObject(element)) {
            for (const QString& keyPath : std::as_const(m_observedKeys))
                object->addObserver(m_contentObserver.get(), keyPath, ObservingOption::New);
            m_observedObjects.push_back(object);
        }
}

void ArrayController::unobserveContent()
{
    // No stored keys means nothing was registered, so calling this twice, or with automatic
    // rearranging off, does nothing.
    if (m_observedKeys.isEmpty())
        return;
    for (Object* object : m_observedObjects)
        for (const QString& keyPath : std::as_const(m_observedKeys))
            object->removeObserver(m_contentObserver.get(), keyPath);
    m_observedObjects.clear();
    m_observedKeys.clear();
}

// The other selection methods end here, so normalizing and notifying happen in one place. It
// answers whether the selection changed, and an equal selection sends no notifications, which also
// ends loops between two bound sides. An empty selection is accepted even when
// m_avoidsEmptySelection is set.
bool ArrayController::setSelectionIndexes(const QList<qsizetype>& indexes)
{
    const QList<qsizetype> selection = normalized(indexes, m_arranged.size());
    if (selection == m_selectionIndexes)
        return false;
    selectionWillChange();
    m_selectionIndexes = selection;
    selectionDidChange();
    return true;
}

// A negative index clears the selection. So does one past the end, which normalizing drops.
bool ArrayController::setSelectionIndex(qsizetype index)
{
    return setSelectionIndexes(index < 0 ? QList<qsizetype>() : QList<qsizetype> { index });
}

// Simple joining is enough, as normalizing removes the overlap: {1, 3} plus {3, 4} gives {1, 3,
// 4}.
bool ArrayController::addSelectionIndexes(const QList<qsizetype>& indexes)
{
    return setSelectionIndexes(m_selectionIndexes + indexes);
}

bool ArrayController::removeSelectionIndexes(const QList<qsizetype>& indexes)
{
    QList<qsizetype> selection = m_selectionIndexes;
    for (qsizetype index : indexes)
        selection.removeAll(index);
    return setSelectionIndexes(selection);
}

QVariantList ArrayController::selectedObjects() const
{
    // The indexes are used without a check, so m_arranged must never be replaced without bringing
    // m_selectionIndexes into its range.
    QVariantList objects;
    objects.reserve(m_selectionIndexes.size());
    for (qsizetype index : m_selectionIndexes)
        objects.append(m_arranged.at(index));
    return objects;
}

// Objects the filter hides have no index and are left out, so the selection can end up smaller
// than the list passed in.
bool ArrayController::setSelectedObjects(const QVariantList& objects)
{
    return setSelectionIndexes(indexesOfObjects(objects));
}

bool ArrayController::addSelectedObjects(const QVariantList& objects)
{
    return addSelectionIndexes(indexesOfObjects(objects));
}

// Looks at the last selected row, so with five rows the selection {1, 4} has no next one even
// though row 2 is free. With nothing selected both this and canSelectPrevious are false.
bool ArrayController::canSelectNext() const
{
    return !m_selectionIndexes.isEmpty() && m_selectionIndexes.last() + 1 < m_arranged.size();
}

bool ArrayController::canSelectPrevious() const
{
    return !m_selectionIndexes.isEmpty() && m_selectionIndexes.first() > 0;
}

// Several selected rows collapse into one: {1, 2} becomes row 3 here and row 0 in selectPrevious.
void ArrayController::selectNext()
{
    if (canSelectNext())
        setSelectionIndex(m_selectionIndexes.last() + 1);
}

void ArrayController::selectPrevious()
{
    if (canSelectPrevious())
        setSelectionIndex(m_selectionIndexes.first() - 1);
}

void ArrayController::add()
{
    if (!canAdd())
        return;
    // newObject may give a null value, in which case nothing is added.
    const QVariant object = newObject();
    if (!isNullValue(object))
        addObject(object);
}

void ArrayController::remove()
{
    if (canRemove())
        removeObjects(selectedObjects());
}

void ArrayController::addObject(const QVariant& object)
{
    addObjects({ object });
}

void ArrayController::addObjects(const QVariantList& objects)
{
    if (objects.isEmpty())
        return;
    // The filter goes first, so that an added object it would reject still appears and can be
    // selected.
    if (m_clearsFilterOnInsertion && m_filter)
        setFilterPredicate(FilterPredicate());
    // Read after the filter is cleared, since clearing it rearranges and may change the selection.
    const QVariantList keep = selectedObjects();
    writeContent(m_contentList + objects);
    rearrangeKeepingSelection(m_selectsInserted ? objects : keep);
}

// The object goes to the end of the content but to the given row of the arrangement, which is not
// sorted again. It therefore stays where it was put until the next rearrangement, which may move
// it.
void ArrayController::insertObjectAtArrangedObjectIndex(const QVariant& object, qsizetype index)
{
    if (m_clearsFilterOnInsertion && m_filter)
        setFilterPredicate(FilterPredicate());
    const QVariantList keep = selectedObjects();
    writeContent(m_contentList + QVariantList { object });
    QVariantList arranged = m_arranged;
    // An index out of range is moved to the nearest end: with three rows, 10 inserts at 3 and -1
    // at 0.
    arranged.insert(std::clamp<qsizetype>(index, 0, arranged.size()), object);
    const QVariantList previous = m_arranged;
    // The new list is in place just for the lookup, so kept objects get their shifted rows: with B
    // selected in [A, B], inserting X at 0 gives B index 2.
    m_arranged = arranged;
    const QList<qsizetype> selection = indexesOfObjects(m_selectsInserted ? QVariantList { object } : keep);
    m_arranged = previous;
    replaceArrangement(arranged, selection);
}

void ArrayController::removeObject(const QVariant& object)
{
    removeObjects({ object });
}

void ArrayController::removeObjects(const QVariantList& objects)
{
    if (objects.isEmpty())
        return;
    // The rows are looked up while the arrangement still holds the objects; the choice of the next
    // selection needs them at the end.
    const QList<qsizetype> removedIndexes = indexesOfObjects(objects);
    QVariantList remaining;
    remaining.reserve(m_contentList.size());
    QSet<const void*> gone;
    for (const QVariant& object : objects)
        if (Object* pointer = toObject(object))
            gone.insert(pointer);
    for (const QVariant& element : std::as_const(m_contentList)) {
        Object* pointer = toObject(element);
        // Objects are matched by identity, other values by equality. Every occurrence in the
        // content goes, including ones the filter hides.
        if (pointer ? !gone.contains(pointer) : !objects.contains(element))
            remaining.append(element);
    }
    QVariantList keep;
    for (const QVariant& element : selectedObjects()) {
        Object* pointer = toObject(element);
        if (pointer ? !gone.contains(pointer) : !objects.contains(element))
            keep.append(element);
    }
    // Switched off for the rearrangement, which would otherwise fill an empty selection with row 0
    // before the neighbour can be chosen below.
    const bool avoid = m_avoidsEmptySelection;
    m_avoidsEmptySelection = false;
    writeContent(remaining);
    rearrangeKeepingSelection(keep);
    m_avoidsEmptySelection = avoid;
    // The row that took the place of the first removed one is selected next, as a list user expects.
    if (m_selectionIndexes.isEmpty() && m_avoidsEmptySelection && !m_arranged.isEmpty())
        setSelectionIndex(std::min(removedIndexes.isEmpty() ? 0 : removedIndexes.first(), m_arranged.size() - 1));
}

void ArrayController::removeObjectAtArrangedObjectIndex(qsizetype index)
{
    if (index >= 0 && index < m_arranged.size())
        removeObjects({ m_arranged.at(index) });
}

// Stores new content in the model and here but does not rearrange, so each caller must follow it
// with rearrangeKeepingSelection or replaceArrangement; until then m_arranged still shows the old
// content.
void ArrayController::writeContent(const QVariantList& content)
{
    m_settingContent = true;
    for (const QString& name : ContentBindingNames)
        if (Binding* binding = bindingForName(this, name)) {
            // The model may answer by sending the value back through setValueForBinding.
            // m_settingContent makes that a no-op, since setContent would rearrange with the old
            // selection before the caller has set its own.
            binding->setModelValue(QVariant(content));
            break;
        }
    m_settingContent = false;
    willChangeValueForKey(QStringLiteral("content"));
    unobserveContent();
    m_contentList = content;
    observeContent();
    didChangeValueForKey(QStringLiteral("content"));
}

// Takes values arriving from a binding. Sort order and content have flags against their own echo;
// selection indexes need none, because setSelectionIndexes does nothing when they are unchanged.
// Names not handled here go to the base class.
void ArrayController::setValueForBinding(const QVariant& value, const QString& name, const Binding& binding)
{
    if (name == BindingName::SortDescriptors) {
        if (!m_settingSortDescriptors) {
            m_settingSortDescriptors = true;
            setSortDescriptors(sortDescriptorsFromVariant(value));
            m_settingSortDescriptors = false;
        }
    } else if (ContentBindingNames.contains(name)) {
        if (!m_settingContent)
            setContent(value);
    } else if (name == BindingName::SelectionIndexes) {
        setSelectionIndexes(indexesFromVariant(value));
    } else {
        ObjectController::setValueForBinding(value, name, binding);
    }
}

} // namespace platform
