#pragma once

#include "platform/binding/ObjectController.h"
#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// A controller of a list of objects: its content (set directly, or bound as "contentArray" or
// "contentSet") is arranged by arrangeObjects (filter, then sort, both overridable) into
// arrangedObjects; the selection is a set of indexes into the arranged objects, and "selection" answers
// for the selected objects.
//
// Rearranging keeps the selected objects selected where they remain. With automaticallyRearrangesObjects,
// a change of a sort or filter key of any content object rearranges at once. Additions and removals
// through the controller are written back to the bound content.
class ArrayController : public ObjectController {
public:
    using FilterPredicate = std::function<bool(const QVariant& object)>;

    ArrayController();
    ~ArrayController() override;

    QVariantList contentList() const { return m_contentList; }
    void setContent(const QVariant& content) override;
    QVariantList arrangedObjects() const { return m_arranged; }

    // Filters by the predicate, then sorts by the sort keys. Subclasses narrow or reorder further.
    virtual QVariantList arrangeObjects(const QVariantList& objects) const;
    virtual void rearrangeObjects();

    QList<SortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    virtual void setSortDescriptors(const QList<SortDescriptor>& descriptors);
    FilterPredicate filterPredicate() const { return m_filter; }
    // filterKeyPaths names what the predicate reads, so changes of it can rearrange automatically.
    virtual void setFilterPredicate(FilterPredicate predicate, const QStringList& filterKeyPaths = {});
    // The store's sort descriptors and predicates (parsed from the program's format strings) arrange the
    // same way; a null predicate removes the filter.
    void setFilterPredicate(const PredicatePtr& predicate, const QStringList& filterKeyPaths = {});

    bool automaticallyRearrangesObjects() const { return m_autoRearrange; }
    void setAutomaticallyRearrangesObjects(bool flag);
    bool avoidsEmptySelection() const { return m_avoidsEmptySelection; }
    void setAvoidsEmptySelection(bool flag) { m_avoidsEmptySelection = flag; }
    bool preservesSelection() const { return m_preservesSelection; }
    void setPreservesSelection(bool flag) { m_preservesSelection = flag; }
    bool selectsInsertedObjects() const { return m_selectsInserted; }
    void setSelectsInsertedObjects(bool flag) { m_selectsInserted = flag; }
    bool clearsFilterPredicateOnInsertion() const { return m_clearsFilterOnInsertion; }
    void setClearsFilterPredicateOnInsertion(bool flag) { m_clearsFilterOnInsertion = flag; }

    // Indexes into the arranged objects, ascending. Setting answers whether the selection changed.
    QList<qsizetype> selectionIndexes() const { return m_selectionIndexes; }
    virtual bool setSelectionIndexes(const QList<qsizetype>& indexes);
    // The first selected index, -1 without a selection.
    qsizetype selectionIndex() const { return m_selectionIndexes.isEmpty() ? -1 : m_selectionIndexes.first(); }
    bool setSelectionIndex(qsizetype index);
    bool addSelectionIndexes(const QList<qsizetype>& indexes);
    bool removeSelectionIndexes(const QList<qsizetype>& indexes);
    QVariantList selectedObjects() const override;
    // Selects those of objects that are arranged; answers whether the selection changed.
    virtual bool setSelectedObjects(const QVariantList& objects);
    bool addSelectedObjects(const QVariantList& objects);

    bool canSelectNext() const;
    bool canSelectPrevious() const;
    virtual void selectNext();
    virtual void selectPrevious();

    bool canInsert() const { return isEditable(); }
    // add: a new object from the factory, added and selected; remove: the selected objects.
    void add() override;
    void remove() override;
    void addObject(const QVariant& object);
    void addObjects(const QVariantList& objects);
    void insertObjectAtArrangedObjectIndex(const QVariant& object, qsizetype index);
    void removeObject(const QVariant& object);
    void removeObjects(const QVariantList& objects);
    void removeObjectAtArrangedObjectIndex(qsizetype index);

    void setValueForBinding(const QVariant& value, const QString& name, const Binding& binding) override;

protected:
    const KeyValueAccessors* accessors() const override;
    QStringList selectionKeys() const override;

private:
    class ContentObserver;
    friend class ContentObserver;

    QList<qsizetype> indexesOfObjects(const QVariantList& objects) const;
    void replaceArrangement(const QVariantList& arranged, const QList<qsizetype>& selection);
    void rearrangeKeepingSelection(const QVariantList& keepSelected);
    // Writes the content back to its binding, if any; answers whether it was written.
    void writeContent(const QVariantList& content);
    void observeContent();
    void unobserveContent();
    QStringList observedKeys() const;

    QVariantList m_contentList;
    QVariantList m_arranged;
    QList<qsizetype> m_selectionIndexes;
    QList<SortDescriptor> m_sortDescriptors;
    FilterPredicate m_filter;
    QStringList m_filterKeyPaths;
    bool m_autoRearrange = false;
    bool m_avoidsEmptySelection = true;
    bool m_preservesSelection = true;
    bool m_selectsInserted = true;
    bool m_clearsFilterOnInsertion = true;
    bool m_settingContent = false;
    bool m_settingSortDescriptors = false;
    std::unique_ptr<ContentObserver> m_contentObserver;
    QStringList m_observedKeys;
    // The content objects observed for m_observedKeys; one that goes away leaves the list by itself.
    std::vector<Object*> m_observedObjects;
};

} // namespace platform
