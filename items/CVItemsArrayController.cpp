/*
 * Feeds the items table its rows, keeps the table's selection and sort in step with the
 * controller, and carries out opening, renaming and removal. Content from
 * BackgroundArrangementThreshold objects up is arranged in stages: sort values are read in slices
 * on the main thread, a worker orders their places, and the finished order reaches
 * arrangeObjects() through m_presorted. A generation number makes late results drop out, and
 * m_syncingTable and m_syncingSort stop changes from echoing between table and controller. Change
 * notices drop cached sort values and schedule a delayed rearrangement. Large moves to the trash
 * also run in slices, with the library's autosave held until the last one.
 */
#include "items/CVItemsArrayController.h"

#include "content/core/CVPlugInManager.h"
#include "items/CVItemsPane.h"
#include "items/CVItemsTableView.h"
#include "model/CVAlertPresenter.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "model/CVTagBundle.h"
#include "model/CVTrashFolder.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/Format.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/Timer.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/desktop/Workspace.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/window/Window.h"
#include "util/CVDataSizeFormatter.h"
#include "util/StringExtensions.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <limits>
#include <numeric>

using namespace platform;

namespace {

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

// Gives null for a value that holds no object or an object of another class, so callers must test
// the result before using it.
CVItem* toItem(const QVariant& value)
{
    return dynamic_cast<CVItem*>(toObject(value));
}

// Objects that are not items are left out, so the result can be shorter than the input and its
// places need not match the input's.
QList<CVItem*> itemsOf(const QVariantList& objects)
{
    QList<CVItem*> items;
    items.reserve(objects.size());
    for (const QVariant& object : objects)
        if (CVItem* item = toItem(object))
            items.append(item);
    return items;
}

QVariantList objectsOf(const QList<CVItem*>& items)
{
    QVariantList objects;
    objects.reserve(items.size());
    for (CVItem* item : items)
        objects.append(fromObject(item));
    return objects;
}

// An item without a folder counts as outside the trash. Just the item's own folder is asked, and
// the folders above it are not walked here.
bool isInTrash(const CVItem* item)
{
    CVFolder* folder = item->folder();
    return folder && folder->isTrashFolder();
}

// Selector of the name order. The default sort, the normalizing of descriptors and the test for
// reading names directly all compare against this one constant, so they have to keep agreeing on
// it.
const QString FilenameCompareSelector = QStringLiteral("filenameCompare:");

// The values of a plain comparison of dates or of numbers as numbers that order the same way (nothing
// lowest); false when the values are of another kind or mixed.
bool plainKeys(const SortDescriptor& descriptor, const std::vector<QVariant>& values, std::vector<double>& keys)
{
    // Another selector may order the values differently from their plain numeric order, so it gets
    // no keys.
    if (descriptor.selector() != QLatin1String("compare:"))
        return false;
    int kind = 0; // 1 dates, 2 numbers
    keys.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        if (!value.isValid() || value.isNull()) {
            // A missing value leaves kind untouched, so it can stand among dates as well as
            // numbers: nothing, 3, 5 gives the keys -infinity, 3, 5.
            keys[i] = -std::numeric_limits<double>::infinity();
            continue;
        }
        const int id = value.metaType().id();
        const bool date = id == QMetaType::QDateTime;
        const bool number = id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong
                            || id == QMetaType::ULongLong || id == QMetaType::Double || id == QMetaType::Float
                            || id == QMetaType::Bool;
        // On false the keys vector may already be partly filled, and the caller must not use it.
        if (!date && !number)
            return false;
        const int thisKind = date ? 1 : 2;
        // Dates become milliseconds since 1970 and numbers stay as they are, so a mixture would
        // compare on two unrelated scales. The caller falls back to comparing the values
        // themselves.
        if (kind && kind != thisKind)
            return false;
        kind = thisKind;
        // A double holds whole milliseconds exactly up to 2^53, far beyond ordinary dates, so no
        // order is lost between two of them.
        keys[i] = date ? double(value.toDateTime().toMSecsSinceEpoch()) : value.toDouble();
    }
    return true;
}

// The sort values of a background arrangement, read once per object on the main thread and sorted on a
// worker: names as they are compared, dates and numbers as plain keys that order the same way, or, for
// any other key, the values themselves.
struct SortValues {
    // Tells which one of the three vectors holds the values, one per object and in the content's
    // order. The other two stay empty.
    enum class Kind { Names, Keys, Values };
    Kind kind = Kind::Values;
    std::vector<QString> names;
    std::vector<double> keys;
    std::vector<QVariant> values;
};

// Dates whose sort keys are made on the worker: the places in the sort values, the dates, and the item
// and object ID each value is kept for.
struct DeferredDates {
    // The vectors run in parallel: entry i of each belongs to the same value. items and ids stay
    // empty when the reading had no cache, and finishBackgroundArrangement() takes that as the
    // sign that nothing is to be kept.
    std::vector<size_t> places;
    std::vector<QDateTime> dates;
    std::vector<const CVItem*> items;
    std::vector<ManagedObjectID> ids;
};

// The key a date sorts by; no date (the lowest key) comes first.
double dateKey(const QDateTime& date)
{
    // One second after the start of 1970 in UTC gives 1000.0, while an invalid date gives
    // -infinity and so sorts before every valid one in ascending order.
    return date.isValid() ? double(date.toMSecsSinceEpoch()) : -std::numeric_limits<double>::infinity();
}

// Counts the sort values dropped by any controller since the program started (main thread only): a
// reading that began before a drop keeps no value it made on the worker.
quint64 g_sortValueChanges = 0;

// Sorts the places 0..n-1 of values by descriptor; equal values keep their order.
std::vector<qsizetype> sortedOrder(const SortValues& sortValues, const SortDescriptor& descriptor)
{
    // The result lists places in the input, not ranks: the keys 3, 1, 2 in ascending order give 1,
    // 2, 0, meaning that the value at place 1 comes first. finishBackgroundArrangement() reads the
    // content in that order.
    const bool ascending = descriptor.ascending();
    const auto sortByKeys = [ascending](std::vector<qsizetype>& order, const std::vector<double>& keys) {
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            // Descending order turns the comparison round instead of reversing the finished list,
            // which keeps equal values in their original order: the keys 1, 2, 1 descending give
            // 1, 0, 2, where a reversed ascending result would give 1, 2, 0.
            return ascending ? keys[size_t(a)] < keys[size_t(b)] : keys[size_t(a)] > keys[size_t(b)];
        });
    };
    const auto sortByNames = [ascending](std::vector<qsizetype>& order, const std::vector<QString>& names) {
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            // Both directions test strictly below or above zero, so equal names compare as neither
            // before the other, which the stable sort needs to keep their order.
            const int result = HSExtensions::filenameCompare(names[size_t(a)], names[size_t(b)]);
            return ascending ? result < 0 : result > 0;
        });
    };
    switch (sortValues.kind) {
    case SortValues::Kind::Names: {
        std::vector<qsizetype> order(sortValues.names.size());
        std::iota(order.begin(), order.end(), 0);
        sortByNames(order, sortValues.names);
        return order;
    }
    case SortValues::Kind::Keys: {
        std::vector<qsizetype> order(sortValues.keys.size());
        std::iota(order.begin(), order.end(), 0);
        sortByKeys(order, sortValues.keys);
        return order;
    }
    case SortValues::Kind::Values:
        break;
    }
    // What remains are values read through key-value coding. They are brought to the cheapest form
    // that orders them the same way: strings, then plain keys, then the descriptor's own
    // comparison.
    const std::vector<QVariant>& values = sortValues.values;
    std::vector<qsizetype> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    // One value that is not a string, a missing one included, rules out the name comparison for
    // the whole list, because all places must be ordered by a single rule.
    bool strings = descriptor.selector() == FilenameCompareSelector;
    for (size_t i = 0; strings && i < values.size(); ++i)
        strings = values[i].metaType().id() == QMetaType::QString;
    if (strings) {
        // The strings are taken out of their variants once here, not again in each of the many
        // comparisons of the sort.
        std::vector<QString> names(values.size());
        for (size_t i = 0; i < names.size(); ++i)
            names[i] = values[i].toString();
        sortByNames(order, names);
    } else if (std::vector<double> keys; plainKeys(descriptor, values, keys)) {
        // Dates and numbers sort by a plain key each; nothing (the lowest key) comes first.
        sortByKeys(order, keys);
    } else {
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            // No direction is applied here, unlike in the two sorters above: the sign that
            // compareValues() gives for the descriptor is taken as it stands.
            return descriptor.compareValues(values[size_t(a)], values[size_t(b)]) < 0;
        });
    }
    return order;
}

} // namespace

// A background arrangement: the content, the sort it is arranged by, and the sort values read so far.
struct CVItemsArrayController::Arrangement {
    // Decides how finishBackgroundArrangement() puts the order in place: by setting the content,
    // by setting the sort descriptors, or by a plain rearrangement. startBackgroundArrangement()
    // sets one of the first two, and rearrangeObjects() changes it to the third afterwards.
    enum class Mode { Content, Sort, Rearrange };
    // The keys the list sorts by most, read straight from the item; any other through key-value coding.
    enum class Direct { None, Name, DateAdded, Rating };
    // Each timer and worker result carries the generation it was started for and does nothing when
    // the arrangement under way has another.
    quint64 generation = 0;
    Mode mode = Mode::Content;
    Direct direct = Direct::None;
    // Places in values, deferred and the worker's order are indexes into this list, so it must
    // stay as it is until the arrangement ends. It shares its storage with the list it was copied
    // from, which the cache check relies on.
    QVariantList content;
    // Must hold at least one descriptor, since the first is read without a test. Callers pass
    // normalized descriptors or check that the list is not empty.
    QList<SortDescriptor> descriptors;
    // Shared because the worker may still be sorting these values after the arrangement was
    // cancelled and destroyed on the main thread.
    std::shared_ptr<SortValues> values = std::make_shared<SortValues>();
    // Place of the next value to read. Once it equals the content's size the reading is complete,
    // which is also how values taken from the cache skip the reading.
    qsizetype next = 0;
    // Dates read on the main thread and turned into their keys on the worker (a date's key takes its
    // time zone's rules, the longest part of the reading): their places, the dates, and what keeps
    // each value once it is known.
    std::shared_ptr<DeferredDates> deferred;
    // The count of dropped values when the first date was put off for the worker.
    // keepDeferredDates() compares it with the current count.
    quint64 changesAtStart = 0;
};

// The dates of a finished arrangement whose keys the worker made, being kept: for the sort key, with the
// content and values they were read for, from the next one on.
struct CVItemsArrayController::DeferredKeeping {
    // finishBackgroundArrangement() fills this struct by position, so the order of the fields
    // matters. next counts through the entries of deferred that are already in the cache.
    QString key;
    QVariantList content;
    std::shared_ptr<SortValues> values;
    std::shared_ptr<const DeferredDates> deferred;
    quint64 changesAtStart = 0;
    size_t next = 0;
};

// A move to the trash under way: each item with the object ID it had, so an item that went away meanwhile
// (deleted and let go, or the library closed) is found gone and never touched.
struct CVItemsArrayController::TrashMove {
    using Entry = std::pair<CVItem*, ManagedObjectID>;
    // Compared with the controller's current context before anything is done with it, so a move
    // whose library has been closed leaves it alone.
    ManagedObjectContext* context = nullptr;
    std::vector<Entry> items;
    size_t next = 0;
    // The items that really reached the trash, with the object IDs they had after the move. They
    // are checked once more before being handed to done.
    std::vector<Entry> moved;
    // Called once at the end, with the moved items that still exist. The list is empty when there
    // was nothing to move or no library to move it in.
    std::function<void(const QList<CVItem*>&)> done;
    // The items the next slice takes, made to fit the slice's time from the slices before.
    qsizetype sliceSize = 0;
    // Whether the library's autosave waits for the move (let go with the context; a closed library's
    // holds went with it).
    bool heldAutosave = false;
};

// The sort values read so far, by sort key: each item's value with the object ID it was read for (an
// address a later object takes again finds another ID), and the last complete reading of the key with the
// content it was read for, which a sort of the same content takes as it is. Only items are kept.
struct CVItemsArrayController::SortKeyCache {
    template <typename T>
    struct Entry {
        ManagedObjectID id;
        T value;
    };
    // The three tables hold single values in the form they were read, and content and last hold
    // one whole reading. Holding content also keeps its storage alive, so the address comparison
    // in startBackgroundArrangement() cannot match another list that was later given the same
    // memory.
    struct Key {
        QHash<const CVItem*, Entry<QString>> names;
        QHash<const CVItem*, Entry<double>> keys;
        QHash<const CVItem*, Entry<QVariant>> values;
        QVariantList content;
        std::shared_ptr<SortValues> last;
        // The whole reading goes along with the item's own values because it contains a value for
        // that item too. The single values of the other items stay, so the next reading has few to
        // fetch anew.
        void forget(const CVItem* item)
        {
            names.remove(item);
            keys.remove(item);
            values.remove(item);
            last.reset();
        }
    };
    template <typename T>
    static const T* find(const QHash<const CVItem*, Entry<T>>& entries, const CVItem* item, const ManagedObjectID& id)
    {
        // An entry found at the right address but under another object ID counts as missing, and
        // the caller then reads the value again and replaces the entry.
        const auto it = entries.constFind(item);
        return it != entries.constEnd() && it->id == id ? &it->value : nullptr;
    }
    // The sort key alone names the entry, not the selector. The same key under another selector
    // can be read in another form, which is why the kind is compared before a whole reading is
    // reused.
    QHash<QString, Key> byKey;
};

CVItemsArrayController::CVItemsArrayController(QObject* parent)
    : QObject(parent), m_arrangementQueue(std::make_unique<OperationQueue>(QStringLiteral("Items arrangement")))
{
    // Cancelling an arrangement does not interrupt its sort, so the next one queues behind it
    // instead of running beside it.
    m_arrangementQueue->setMaxConcurrentOperationCount(1);
    setAvoidsEmptySelection(false);
    ArrayController::setSortDescriptors(defaultSortDescriptors());
    m_arrangedObserver = std::make_unique<FunctionObserver>(this, QStringLiteral("arrangedObjects"), ObservingOptions(),
                                                            [this](const QString&, Object*, const KeyValueChange& change) {
                                                                // The notice sent before a change is passed over,
                                                                // because the arrangement still holds the old order
                                                                // then and the table would be synced with it.
                                                                if (!change.isPrior)
                                                                    syncTableWithArrangement();
                                                            });
    m_selectionObserver = std::make_unique<FunctionObserver>(this, QStringLiteral("selectionIndexes"), ObservingOptions(),
                                                             [this](const QString&, Object*, const KeyValueChange& change) {
                                                                 if (!change.isPrior)
                                                                     syncTableSelection();
                                                             });
}

// Everything that could still call back is ended before the table is let go: the arrangement and
// its queue, calls waiting for the main thread, notifications, timers and observers. The autosave
// hold is released first, while the move still names its context. It is released only if that
// context is still the current one, because a closed library has already lost its holds.
CVItemsArrayController::~CVItemsArrayController()
{
    // A move to the trash left unfinished lets the autosave go (the moved items stay moved).
    if (m_trashMove && m_trashMove->heldAutosave && m_trashMove->context == managedObjectContext())
        CVLibraryManager::managerForContext(m_trashMove->context).releaseAutosave();
    m_trashMove.reset();
    cancelBackgroundArrangement();
    m_arrangementQueue.reset();
    MainThread::cancelPendingCalls(this);
    unregisterObservations();
    for (const std::shared_ptr<Timer>& timer : m_timers)
        timer->invalidate();
    m_arrangedObserver.reset();
    m_selectionObserver.reset();
    // The table may have been given another data source or delegate meanwhile, so each is cleared
    // only if it is still this controller.
    if (m_itemsTable) {
        if (m_itemsTable->dataSource() == this)
            m_itemsTable->setDataSource(nullptr);
        if (m_itemsTable->delegate() == this)
            m_itemsTable->setDelegate(nullptr);
    }
}

void CVItemsArrayController::setItemsTable(CVItemsTableView* table)
{
    m_itemsTable = table;
    if (!table)
        return;
    // The data source and delegate are set before the closing sync, because the reload there asks
    // this controller for the number of rows and their values.
    table->setDataSource(this);
    table->setDelegate(this);
    table->setAllowsMultipleSelection(true);
    // A double click opens, on the name too; renaming is its own command (and Enter).
    table->setDoubleAction([this](TableView*) { tableDoubleClicked(nullptr); });
    table->setEditsOnDoubleClick(false);
    table->setSortDescriptors(sortDescriptors());
    // Without this hook the table registers no drag types of its own here. The other drag and drop
    // hooks are tested one by one in the methods that use them.
    if (m_dragAndDrop.itemsTableDragTypes)
        table->registerForDraggedTypes(m_dragAndDrop.itemsTableDragTypes());
    syncTableWithArrangement();
}

// A context set on this controller comes before the shared manager's. The result may be null when
// no library is open, and library() and the removal methods test for that.
ManagedObjectContext* CVItemsArrayController::managedObjectContext() const
{
    return m_context ? m_context : CVLibraryManager::sharedManager().managedObjectContext();
}

CVLibrary* CVItemsArrayController::library() const
{
    ManagedObjectContext* context = managedObjectContext();
    return context ? CVLibrary::libraryInContext(context) : nullptr;
}

// A single group's items are passed on as the group lists them. Several groups give a union
// without repeats, in the order of first appearance: groups holding A, B and B, C give A, B, C.
QVariantList CVItemsArrayController::itemsOfGroups(const QList<CVGroup*>& groups)
{
    if (groups.size() == 1)
        return objectsOf(groups.first()->items());
    QVariantList objects;
    QSet<const CVItem*> seen;
    for (CVGroup* group : groups)
        for (CVItem* item : group->items())
            if (!seen.contains(item)) {
                seen.insert(item);
                objects.append(fromObject(item));
            }
    return objects;
}

// Arrangement

QList<SortDescriptor> CVItemsArrayController::defaultSortDescriptors()
{
    return { SortDescriptor(QStringLiteral("name"), true, FilenameCompareSelector) };
}

// The result holds exactly one descriptor. The list sorts by the first one given and drops the
// rest, and a sort by name gets the filename comparison whatever selector came with it, keeping
// its direction. A descending name sort with "compare:" followed by a size sort becomes a
// descending name sort with the filename comparison.
QList<SortDescriptor> CVItemsArrayController::normalizedSortDescriptors(const QList<SortDescriptor>& descriptors) const
{
    if (descriptors.isEmpty())
        return defaultSortDescriptors();
    SortDescriptor first = descriptors.first();
    if (first.key() == QLatin1String("name") && first.selector() != FilenameCompareSelector)
        first = SortDescriptor(first.key(), first.ascending(), FilenameCompareSelector);
    return { first };
}

// Large content passes through here twice. The first call starts the background arrangement and
// leaves the old descriptors in force, so sortDescriptors() still gives those until it ends.
// finishBackgroundArrangement() then calls again with m_presorted set, which leads past this test
// and installs the new ones.
void CVItemsArrayController::setSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    const QList<SortDescriptor> normalized = normalizedSortDescriptors(descriptors);
    if (contentList().size() >= BackgroundArrangementThreshold && !m_presorted) {
        startBackgroundArrangement(contentList(), normalized, false);
        return;
    }
    ArrayController::setSortDescriptors(normalized);
    // When the change came from the table itself the flag is already set and the table has the
    // descriptors. After a background sort the flag has been cleared again, so the table is told
    // then.
    if (m_itemsTable && !m_syncingSort) {
        m_syncingSort = true;
        m_itemsTable->setSortDescriptors(normalized);
        m_syncingSort = false;
    }
    scrollSelectionToVisible();
}

// With large content the old content and arrangement stay in place until the background
// arrangement ends, so code that runs right after this call must not expect contentList() to be
// the new list.
void CVItemsArrayController::setContent(const QVariant& content)
{
    const QVariantList list = listFromContent(content);
    if (list.size() >= BackgroundArrangementThreshold && !m_presorted && !sortDescriptors().isEmpty()) {
        startBackgroundArrangement(list, sortDescriptors(), true);
        return;
    }
    // Without this, the result of an arrangement begun for earlier content could arrive later and
    // replace the list set here.
    cancelBackgroundArrangement();
    ArrayController::setContent(QVariant(list));
}

void CVItemsArrayController::rearrangeObjects()
{
    if (m_arrangement)
        return; // the arrangement under way is a fresh one
    if (!m_presorted && contentList().size() >= BackgroundArrangementThreshold && !sortDescriptors().isEmpty()) {
        startBackgroundArrangement(contentList(), sortDescriptors(), false);
        // The arrangement was started as a sort. Its first slice runs from a timer, so the mode
        // can still be changed here before anything reads it. As a rearrangement it leaves the
        // descriptors alone and does not scroll to the selection.
        m_arrangement->mode = Arrangement::Mode::Rearrange;
        return;
    }
    ArrayController::rearrangeObjects();
}

// Takes a ready order instead of sorting when one is waiting, and uses it up, so a later call
// sorts afresh. The sizes must match: a ready order for 500 objects is dropped when 499 are to be
// arranged.
QVariantList CVItemsArrayController::arrangeObjects(const QVariantList& objects) const
{
    QVariantList arranged;
    if (m_presorted && m_presorted->size() == objects.size()) {
        arranged = std::move(*m_presorted);
        m_presorted.reset();
        // The ready order covers the whole content, so the filter still has to be applied. Copying
        // the passing objects one after another keeps their order.
        if (const FilterPredicate filter = filterPredicate()) {
            QVariantList kept;
            kept.reserve(arranged.size());
            std::copy_if(arranged.begin(), arranged.end(), std::back_inserter(kept), filter);
            arranged = std::move(kept);
        }
    } else {
        m_presorted.reset();
        arranged = ArrayController::arrangeObjects(objects);
    }
    return narrowed(std::move(arranged));
}

// Leaves out items by the view's settings and never changes the order of the rest. The trash rule
// comes first and holds during a search too. Showing just the items common to all selected groups
// comes after it, and is skipped while the search bar is visible or fewer than two groups are
// selected.
QVariantList CVItemsArrayController::narrowed(QVariantList arranged) const
{
    CVLibrary* root = library();
    // In the tags view the trash's items are left out unless asked for.
    if (defaults().integerForKey(VisibleSourceKey) == 1 && !defaults().boolForKey(ShowTrashTagsKey) && root)
        if (CVTrashFolder* trash = root->trashFolder()) {
            // An item's folder may be any folder below the trash, so the whole tree is gathered
            // once and each item then costs one lookup. An item without a folder is not in the set
            // and stays.
            QSet<const CVFolder*> trashFolders { trash };
            for (CVFolder* folder : trash->allSubfolders())
                trashFolders.insert(folder);
            arranged.erase(std::remove_if(arranged.begin(), arranged.end(),
                                          [&](const QVariant& object) {
                                              CVItem* item = toItem(object);
                                              return item && trashFolders.contains(item->folder());
                                          }),
                           arranged.end());
        }
    if (m_itemsPane && m_itemsPane->isSearchBarVisible())
        return arranged;
    if (defaults().integerForKey(TagItemsDisplayModeKey) != 1)
        return arranged;
    const QList<CVGroup*> groups = m_itemsPane ? m_itemsPane->selectedGroups() : QList<CVGroup*>();
    if (groups.size() < 2)
        return arranged;

    // The selected groups are sorted by kind here, since membership is asked of an item
    // differently for tags, folders and labels. An item then has to pass every test: with folder F
    // and tags A and B selected, just the items in F that carry both A and B remain.
    QSet<const CVTag*> tags;
    QSet<const CVGroup*> others;
    const CVFolder* folder = nullptr;
    const CVLabel* label = nullptr;
    for (CVGroup* group : groups) {
        if (group->groupType() == 1010) {
            if (auto* tag = dynamic_cast<CVTag*>(group))
                tags.insert(tag);
        } else if (auto* asFolder = dynamic_cast<CVFolder*>(group)) {
            // Items lie in one folder: two folders leave nothing.
            if (folder)
                return {};
            folder = asFolder;
        } else if (dynamic_cast<CVTagBundle*>(group)) {
            // A bundle of tags sets no condition of its own, so selecting one along with other
            // groups does not narrow the list.
            continue;
        } else if (auto* asLabel = dynamic_cast<CVLabel*>(group); asLabel && !label) {
            label = asLabel;
        } else {
            others.insert(group);
        }
    }
    arranged.erase(std::remove_if(arranged.begin(), arranged.end(),
                                  [&](const QVariant& object) {
                                      CVItem* item = toItem(object);
                                      if (!item)
                                          return true;
                                      if (folder && item->folder() != folder)
                                          return true;
                                      if (label && item->label() != label)
                                          return true;
                                      if (!tags.isEmpty()) {
                                          // Counts how many of the selected tags the item carries.
                                          // With two selected, an item that carries one of them
                                          // plus some other tag reaches 1, not 2, and is left out.
                                          qsizetype carried = 0;
                                          for (CVTag* tag : item->tags())
                                              carried += tags.contains(tag) ? 1 : 0;
                                          if (carried != tags.size())
                                              return true;
                                      }
                                      if (!others.isEmpty()) {
                                          qsizetype member = 0;
                                          for (CVGroup* group : item->groups())
                                              member += others.contains(group) ? 1 : 0;
                                          // A label beyond the first is a group the item belongs to through
                                          // its label.
                                          if (CVLabel* own = item->label(); own && own != label && others.contains(own))
                                              ++member;
                                          if (member != others.size())
                                              return true;
                                      }
                                      return false;
                                  }),
                   arranged.end());
    return arranged;
}

// Background arrangement

void CVItemsArrayController::startBackgroundArrangement(const QVariantList& content, const QList<SortDescriptor>& descriptors,
                                                        bool settingContent)
{
    // Cancelling first drops the earlier arrangement, and the new generation set below differs
    // from every one handed out before, so timers and results still on their way cannot be taken
    // for this one's.
    cancelBackgroundArrangement();
    m_arrangement = std::make_unique<Arrangement>();
    Arrangement& arrangement = *m_arrangement;
    arrangement.generation = ++m_arrangementGeneration;
    arrangement.mode = settingContent ? Arrangement::Mode::Content : Arrangement::Mode::Sort;
    arrangement.content = content;
    arrangement.descriptors = descriptors;
    const SortDescriptor& descriptor = descriptors.first();
    const QString& key = descriptor.key();
    // The direct forms are used only when the selector orders values as those forms do. The same
    // key with another selector is read through key-value coding and compared as the descriptor
    // says.
    const bool plainCompare = descriptor.selector() == QLatin1String("compare:");
    if (key == QLatin1String("name") && descriptor.selector() == FilenameCompareSelector)
        arrangement.direct = Arrangement::Direct::Name;
    else if (key == QLatin1String("dateAdded") && plainCompare)
        arrangement.direct = Arrangement::Direct::DateAdded;
    else if (key == QLatin1String("rating") && plainCompare)
        arrangement.direct = Arrangement::Direct::Rating;
    SortValues& values = *arrangement.values;
    const size_t count = size_t(content.size());
    // The vector is sized up front because values are written by place, not appended. The worker
    // also fills in date keys at their places later.
    switch (arrangement.direct) {
    case Arrangement::Direct::Name:
        values.kind = SortValues::Kind::Names;
        values.names.resize(count);
        break;
    case Arrangement::Direct::DateAdded:
    case Arrangement::Direct::Rating:
        values.kind = SortValues::Kind::Keys;
        values.keys.resize(count);
        break;
    case Arrangement::Direct::None:
        values.kind = SortValues::Kind::Values;
        values.values.resize(count);
        break;
    }
    // The same content sorted by the same key again: the values read last time, when nothing has changed.
    if (m_sortKeys) {
        const auto cached = m_sortKeys->byKey.constFind(key);
        // Equal size and equal storage address mean the very same list, since the cache holds a
        // reference to it, so no element has to be compared. A list with equal objects in other
        // storage is read again, with the single cached values still helping.
        if (cached != m_sortKeys->byKey.constEnd() && cached->last && cached->last->kind == values.kind
            && cached->content.size() == content.size() && cached->content.constData() == content.constData()) {
            arrangement.values = cached->last;
            // Marks the reading as complete, so the first slice goes straight on to queue the
            // sort. Reversing the direction of a sort takes this path.
            arrangement.next = content.size();
        }
    }
    const quint64 generation = arrangement.generation;
    // The work starts from a timer even when all values are at hand, so the caller returns first
    // with m_arrangement in place. Passing this as the timer's context drops the call if the
    // controller is destroyed before.
    QTimer::singleShot(0, this, [this, generation] { continueBackgroundArrangement(generation); });
}

void CVItemsArrayController::continueBackgroundArrangement(quint64 generation)
{
    // A cancelled or replaced arrangement leaves its timer running, and the call ends here.
    if (!m_arrangement || m_arrangement->generation != generation)
        return;
    Arrangement& arrangement = *m_arrangement;
    // Model objects are read on the main thread only: a slice at a time, so input keeps coming in. Each
    // value is read once, into the form it is sorted by.
    const QString key = arrangement.descriptors.first().key();
    SortValues& values = *arrangement.values;
    // Values read before and not changed since are taken from the cache (kept only while the change
    // notices that keep it true are observed).
    SortKeyCache::Key* cache = nullptr;
    if (m_observing) {
        if (!m_sortKeys)
            m_sortKeys = std::make_unique<SortKeyCache>();
        // The entry is looked up anew in each slice and not held from one to the next, since a
        // change notice between two slices can remove the whole key.
        cache = &m_sortKeys->byKey[key];
        // A first reading of a large content grows its table once, not step by step.
        if (arrangement.next == 0) {
            const qsizetype wanted = arrangement.content.size();
            switch (arrangement.direct) {
            case Arrangement::Direct::Name: cache->names.reserve(std::max(wanted, cache->names.size())); break;
            case Arrangement::Direct::DateAdded:
            case Arrangement::Direct::Rating: cache->keys.reserve(std::max(wanted, cache->keys.size())); break;
            case Arrangement::Direct::None: break;
            }
        }
    }
    QElapsedTimer slice;
    slice.start();
    const qsizetype count = arrangement.content.size();
    while (arrangement.next < count) {
        const QVariant& object = arrangement.content.at(arrangement.next);
        const size_t at = size_t(arrangement.next);
        CVItem* item = toItem(object);
        // The ID is fetched only for the cache, where it guards against a reused address. Without
        // a cache this cost is saved.
        const ManagedObjectID id = item && cache ? item->objectID() : ManagedObjectID();
        // An object that is not an item has none of the direct properties, so it is sent to the
        // general branch whatever the sort key is.
        switch (item ? arrangement.direct : Arrangement::Direct::None) {
        case Arrangement::Direct::Name:
            if (const QString* name = cache ? SortKeyCache::find(cache->names, item, id) : nullptr) {
                values.names[at] = *name;
            } else {
                values.names[at] = item->name();
                if (cache)
                    cache->names.insert(item, {id, values.names[at]});
            }
            break;
        case Arrangement::Direct::DateAdded:
        case Arrangement::Direct::Rating:
            if (const double* known = cache ? SortKeyCache::find(cache->keys, item, id) : nullptr) {
                values.keys[at] = *known;
            } else {
                if (arrangement.direct == Arrangement::Direct::Rating) {
                    values.keys[at] = item->rating();
                    if (cache)
                        cache->keys.insert(item, {id, values.keys[at]});
                } else {
                    // The date is copied here and made into its key on the worker, which keeps it then.
                    if (!arrangement.deferred) {
                        arrangement.deferred = std::make_shared<DeferredDates>();
                        arrangement.changesAtStart = g_sortValueChanges;
                    }
                    DeferredDates& deferred = *arrangement.deferred;
                    if (deferred.places.empty()) {
                        // Reserved once for all places still to be read, at the first date that is
                        // not in the cache. Known dates leave gaps, so fewer entries than this may
                        // follow.
                        const size_t left = size_t(count - arrangement.next);
                        deferred.places.reserve(left);
                        deferred.dates.reserve(left);
                        if (cache) {
                            deferred.items.reserve(left);
                            deferred.ids.reserve(left);
                        }
                    }
                    // The place is stored with the date because cached keys are already in values:
                    // if places 0 and 2 were known and 1 was not, places holds just 1, and the
                    // worker fills that one gap.
                    deferred.places.push_back(at);
                    deferred.dates.push_back(item->dateAdded());
                    if (cache) {
                        deferred.items.push_back(item);
                        deferred.ids.push_back(id);
                    }
                }
            }
            break;
        case Arrangement::Direct::None:
            if (values.kind != SortValues::Kind::Values) {
                // Something other than an item among the items: all values are read again in their
                // general form, through key-value coding.
                arrangement.direct = Arrangement::Direct::None;
                arrangement.deferred.reset();
                // The assignment also sets the kind back to Values, so this branch is not entered
                // a second time. Reading begins again at place 0 and the partly filled names or
                // keys are discarded.
                values = SortValues();
                values.values.resize(size_t(count));
                arrangement.next = 0;
                continue;
            }
            if (const QVariant* known = item && cache ? SortKeyCache::find(cache->values, item, id) : nullptr) {
                values.values[at] = *known;
            } else {
                values.values[at] = platform::valueForKeyPath(object, key);
                if (item && cache)
                    cache->values.insert(item, {id, values.values[at]});
            }
            break;
        }
        ++arrangement.next;
        // The clock is read after every 64 objects, not after each one. A slice can therefore run
        // a little over its time, but asking the time does not slow the reading down.
        if ((arrangement.next & 63) == 0 && slice.elapsed() >= ArrangementSliceMilliseconds)
            break;
    }
    // The rest waits for the event loop, so events that arrived meanwhile are handled before the
    // next slice.
    if (arrangement.next < count) {
        QTimer::singleShot(0, this, [this, generation] { continueBackgroundArrangement(generation); });
        return;
    }
    // The values are plain copies: the worker touches no model object. Dates left for the worker are
    // made into keys there, and the values are kept once the worker is done with them.
    if (cache && !arrangement.deferred) {
        cache->content = arrangement.content;
        cache->last = arrangement.values;
    }
    const SortDescriptor descriptor = arrangement.descriptors.first();
    // The worker's block holds its own references to the values and dates and its own copy of the
    // descriptor, so cancelling or destroying the arrangement does not pull them away from it.
    std::shared_ptr<SortValues> shared = arrangement.values;
    std::shared_ptr<const DeferredDates> deferred = arrangement.deferred;
    QPointer<CVItemsArrayController> guard(this);
    m_arrangementQueue->addOperationWithBlock([shared, deferred, descriptor, generation, guard] {
        // The missing keys must be in place before the sort starts. The main thread uses these
        // values again when the result is delivered, after the worker has finished writing them.
        if (deferred)
            for (size_t i = 0; i < deferred->places.size(); ++i)
                shared->keys[deferred->places[i]] = dateKey(deferred->dates[i]);
        auto order = std::make_shared<std::vector<qsizetype>>(sortedOrder(*shared, descriptor));
        // The order is handed back on the main thread, where the list and table may be changed.
        // The guard covers a controller destroyed meanwhile and the generation covers a replaced
        // arrangement.
        MainThread::performLater(
            [guard, generation, order] {
                if (guard)
                    guard->finishBackgroundArrangement(generation, order);
            },
            guard.data());
    });
}

// Puts the worker's order in place by setting m_presorted and then calling the ordinary setter for
// the mode. That setter ends in arrangeObjects(), which takes the ready order in place of sorting.
void CVItemsArrayController::finishBackgroundArrangement(quint64 generation, std::shared_ptr<std::vector<qsizetype>> order)
{
    if (!m_arrangement || m_arrangement->generation != generation)
        return;
    // Taken out of the member first, so the setters below find no arrangement under way. Otherwise
    // rearrangeObjects() would return at once if something called it while the result is put in
    // place.
    std::unique_ptr<Arrangement> arrangement = std::move(m_arrangement);
    // The dates the worker made into keys are kept after the result is in place, a slice at a time.
    if (arrangement->deferred && !arrangement->deferred->items.empty())
        keepDeferredDates({arrangement->descriptors.first().key(), arrangement->content, arrangement->values, arrangement->deferred,
                           arrangement->changesAtStart, 0});
    QVariantList sorted;
    sorted.reserve(arrangement->content.size());
    // The order names the place each object comes from: the content x, y, z with the order 2, 0, 1
    // becomes z, x, y.
    for (qsizetype index : *order)
        sorted.append(arrangement->content.at(index));
    m_presorted = std::move(sorted);
    switch (arrangement->mode) {
    case Arrangement::Mode::Content:
        ArrayController::setContent(QVariant(arrangement->content));
        break;
    case Arrangement::Mode::Sort:
        // Goes through this class's own setter, not the base's, so that the table's sort is set
        // and the selection is scrolled into view. As m_presorted is set, no second background
        // sort begins.
        setSortDescriptors(arrangement->descriptors);
        break;
    case Arrangement::Mode::Rearrange:
        ArrayController::rearrangeObjects();
        break;
    }
    // Clears an order that no arranging took, so it cannot be applied to a later list that happens
    // to have the same size.
    m_presorted.reset();
    // The waiting selection is taken out of the member before it is used, so it is applied once
    // and not again by the next arrangement.
    if (std::optional<QVariantList> pending = std::exchange(m_selectionWhenArranged, std::nullopt); pending && !m_arrangement)
        setSelectedObjects(*pending);
}

// Copies the date keys made by the worker into the cache, so the next sort by that key need not
// compute them. The first slice runs within the caller's call and the following ones from timers.
// The checks at the top are made again for each slice, since a change between two of them makes
// the remaining values doubtful.
void CVItemsArrayController::keepDeferredDates(DeferredKeeping keeping)
{
    // Nothing is kept once a value was dropped since the dates were read (they are read again next
    // time), or while nothing is observed.
    if (!m_observing || !m_sortKeys || keeping.changesAtStart != g_sortValueChanges)
        return;
    // Fetched again in each slice, because the reference would not outlast a removal of the key
    // between two of them.
    SortKeyCache::Key& cache = m_sortKeys->byKey[keeping.key];
    const DeferredDates& deferred = *keeping.deferred;
    const SortValues& values = *keeping.values;
    if (keeping.next == 0)
        cache.keys.reserve(std::max(cache.keys.size(), qsizetype(deferred.items.size())));
    QElapsedTimer slice;
    slice.start();
    while (keeping.next < deferred.items.size()) {
        const size_t i = keeping.next++;
        // Entry i ties together an item, its ID and the place of its key in the values, which
        // relies on the vectors of DeferredDates being filled in step.
        cache.keys.insert(deferred.items[i], {deferred.ids[i], values.keys[deferred.places[i]]});
        if ((keeping.next & 255) == 0 && slice.elapsed() >= ArrangementSliceMilliseconds)
            break;
    }
    if (keeping.next < deferred.items.size()) {
        QTimer::singleShot(0, this, [this, keeping = std::move(keeping)]() mutable { keepDeferredDates(std::move(keeping)); });
        return;
    }
    // The whole reading is offered for reuse only after its last key has been stored with no value
    // dropped on the way.
    cache.content = keeping.content;
    cache.last = keeping.values;
}

void CVItemsArrayController::cancelBackgroundArrangement()
{
    // A result still on its way finds another generation and is dropped.
    m_arrangement.reset();
    ++m_arrangementGeneration;
}

// The table

void CVItemsArrayController::syncTableWithArrangement()
{
    // Selecting rows makes the table report a selection change, which would set the controller's
    // selection and come back here. The flag breaks that circle, and it also covers changes that
    // began in the table.
    if (!m_itemsTable || m_syncingTable)
        return;
    m_syncingTable = true;
    // Rows are the arrangement's places: the same number of them in a new order only draws again, and
    // the table keeps its layout (which for a large list takes longer than the sort).
    if (m_itemsTable->numberOfRows() == arrangedObjects().size() && m_itemsTable->editedRow() < 0)
        m_itemsTable->viewport()->update();
    else
        m_itemsTable->reloadData();
    // The selection is set after the rows, because the indexes refer to the new arrangement and
    // the table may have just learned how many rows there are.
    m_itemsTable->selectRowIndexes(selectionIndexes());
    m_syncingTable = false;
}

void CVItemsArrayController::syncTableSelection()
{
    if (!m_itemsTable || m_syncingTable)
        return;
    m_syncingTable = true;
    // Setting an equal selection is skipped, which spares the table the work and a further notice.
    if (m_itemsTable->selectedRowIndexes() != selectionIndexes())
        m_itemsTable->selectRowIndexes(selectionIndexes());
    m_syncingTable = false;
}

// Gives null for a row outside the arrangement, -1 included, so callers can pass a clicked or
// selected row without checking it first.
CVItem* CVItemsArrayController::itemAtRow(qsizetype row) const
{
    const QVariantList& arranged = arrangedObjects();
    return row >= 0 && row < arranged.size() ? toItem(arranged.at(row)) : nullptr;
}

// Walks the arrangement from the top and compares addresses, so the cost grows with the number of
// rows. It gives -1 for a null item and for one that is not shown, such as an item filtered out.
qsizetype CVItemsArrayController::rowOfItem(const CVItem* item) const
{
    if (!item)
        return -1;
    const QVariantList arranged = arrangedObjects();
    for (qsizetype i = 0; i < arranged.size(); ++i)
        if (toObject(arranged.at(i)) == item)
            return i;
    return -1;
}

bool CVItemsArrayController::itemIsShown(const CVItem* item) const
{
    return rowOfItem(item) >= 0;
}

// Names the sort that is in force. A background sort still under way does not show here until its
// result is in place.
QString CVItemsArrayController::firstSortKey() const
{
    const QList<SortDescriptor> descriptors = sortDescriptors();
    return descriptors.isEmpty() ? QString() : descriptors.first().key();
}

// An identifier not listed gives an empty string, which the caller treats as a column without a
// value. The same key paths name properties of an item for key-value coding, and "label.name"
// reaches through the item's label.
QString CVItemsArrayController::keyPathForColumnIdentifier(const QString& identifier)
{
    static const QHash<QString, QString> keys = {
        { QStringLiteral("Name"), QStringLiteral("name") },
        { QStringLiteral("Kind"), QStringLiteral("kind") },
        { QStringLiteral("Size"), QStringLiteral("size") },
        { QStringLiteral("DateCreated"), QStringLiteral("dateCreated") },
        { QStringLiteral("DateModified"), QStringLiteral("dateModified") },
        { QStringLiteral("DateAdded"), QStringLiteral("dateAdded") },
        { QStringLiteral("Rating"), QStringLiteral("rating") },
        { QStringLiteral("Label"), QStringLiteral("label.name") },
        { QStringLiteral("Tags"), QStringLiteral("tagsString") },
        { QStringLiteral("Comments"), QStringLiteral("comments") },
    };
    return keys.value(identifier);
}

qsizetype CVItemsArrayController::numberOfRowsInTableView(TableView*)
{
    return arrangedObjects().size();
}

QVariant CVItemsArrayController::objectValueForTableColumn(TableView*, TableColumn* column, qsizetype row)
{
    CVItem* item = itemAtRow(row);
    if (!item || !column)
        return {};
    const QString identifier = column->identifier();
    // Tags and size have a text of their own here and do not show the plain property value,
    // although both still have a key path in the table above.
    if (identifier == QLatin1String("Tags"))
        return item->localizedTagsString();
    if (identifier == QLatin1String("Size")) {
        const std::optional<quint64> size = item->size();
        return size ? CVDataSizeFormatter().stringForObjectValue(QVariant::fromValue(*size)) : QStringLiteral("--");
    }
    const QString key = keyPathForColumnIdentifier(identifier);
    if (key.isEmpty())
        return {};
    const QVariant value = item->valueForKeyPath(key);
    // Dates are turned into local time and the short form of the user's locale. Every other value
    // goes to the column as it is.
    if (value.metaType().id() == QMetaType::QDateTime)
        return QLocale().toString(value.toDateTime().toLocalTime(), QLocale::ShortFormat);
    return value;
}

void CVItemsArrayController::setObjectValue(TableView*, const QVariant& value, TableColumn* column, qsizetype row)
{
    CVItem* item = itemAtRow(row);
    if (!item || !column)
        return;
    if (column->identifier() == CVItemsTableNameColumnIdentifier) {
        const QString name = value.toString();
        // An empty name is ignored and the item keeps the one it has. An unchanged name is not set
        // again, so ending an edit without a change sends no change through the item.
        if (!name.isEmpty() && name != item->name())
            item->setName(name);
    } else if (column->identifier() == QLatin1String("Rating")) {
        // Ratings are held between 0 and 5: 7 becomes 5 and -1 becomes 0. A value that is not a
        // number reads as 0.
        item->setRating(std::clamp(value.toDouble(), 0.0, 5.0));
    }
}

void CVItemsArrayController::sortDescriptorsDidChange(TableView* tableView, const QList<SortDescriptor>&)
{
    // Set while this controller is giving the table its descriptors, so the table's report of that
    // same change is not taken for a click on a column header.
    if (m_syncingSort)
        return;
    m_syncingSort = true;
    setSortDescriptors(tableView->sortDescriptors());
    m_syncingSort = false;
}

bool CVItemsArrayController::writeRowsWithIndexes(TableView*, const QList<qsizetype>& rows, Pasteboard& pasteboard)
{
    // The drag and drop methods pass the work on to hooks that may be unset. Without its hook, or
    // without a table, a drag is not started and a drop is refused.
    return m_dragAndDrop.writeRows && m_itemsTable && m_dragAndDrop.writeRows(m_itemsTable, rows, pasteboard);
}

unsigned CVItemsArrayController::validateDrop(TableView*, const DraggingInfo& info, qsizetype row, TableDropOperation operation)
{
    return m_dragAndDrop.validateDrop && m_itemsTable ? m_dragAndDrop.validateDrop(m_itemsTable, info, row, operation) : 0;
}

bool CVItemsArrayController::acceptDrop(TableView*, const DraggingInfo& info, qsizetype row, TableDropOperation operation)
{
    return m_dragAndDrop.acceptDrop && m_itemsTable && m_dragAndDrop.acceptDrop(m_itemsTable, info, row, operation);
}

std::optional<QImage> CVItemsArrayController::dragImageForRows(CVTableView*, const QList<qsizetype>& rows, QPointF& offset)
{
    if (m_dragAndDrop.dragImage && m_itemsTable)
        return m_dragAndDrop.dragImage(m_itemsTable, rows, offset);
    return std::nullopt;
}

void CVItemsArrayController::dragOperationDidEnd(TableView*, unsigned operation)
{
    if (m_dragAndDrop.dragOperationDidEnd && m_itemsTable)
        m_dragAndDrop.dragOperationDidEnd(m_itemsTable, operation);
}

// Selection and scrolling

QList<CVItem*> CVItemsArrayController::selectedItems() const
{
    return itemsOf(selectedObjects());
}

bool CVItemsArrayController::setSelectedObjects(const QVariantList& objects)
{
    const bool changed = ArrayController::setSelectedObjects(objects);
    // Only the first of the given objects is looked for, so with a scattered selection it is the
    // one scrolled into view. Nothing scrolls when it is not in the arrangement.
    if (!objects.isEmpty() && m_itemsTable)
        if (const qsizetype row = arrangedObjects().indexOf(objects.first()); row >= 0)
            m_itemsTable->scrollRowToVisible(row);
    return changed;
}

// While a background arrangement runs, the objects may not be in the list yet and could not be
// selected. They wait for finishBackgroundArrangement(), and a second call before then replaces
// the first.
void CVItemsArrayController::selectObjectsWhenArranged(const QVariantList& objects)
{
    if (isArranging())
        m_selectionWhenArranged = objects;
    else
        setSelectedObjects(objects);
}

// An item that is not shown leaves the current selection as it is.
void CVItemsArrayController::selectItem(CVItem* item)
{
    const qsizetype row = rowOfItem(item);
    if (row < 0)
        return;
    setSelectionIndexes({ row });
    if (m_itemsTable)
        m_itemsTable->scrollRowToVisible(row);
}

void CVItemsArrayController::selectItems(const QList<CVItem*>& items)
{
    setSelectedObjects(objectsOf(items));
}

platform::Menu* CVItemsArrayController::menuForEvent(CVTableView*, const platform::Event&)
{
    return m_itemsMenu;
}

void CVItemsArrayController::selectAndRenameItem(CVItem* item)
{
    selectItem(item);
    const qsizetype row = rowOfItem(item);
    if (row >= 0 && m_itemsTable) {
        const qsizetype column = m_itemsTable->columnWithIdentifier(CVItemsTableNameColumnIdentifier);
        if (column >= 0)
            m_itemsTable->editColumn(column, row, true);
    }
}

void CVItemsArrayController::scrollSelectionToVisible()
{
    if (m_itemsTable && selectionIndex() >= 0)
        m_itemsTable->scrollRowToVisible(selectionIndex());
}

// Keeps the selection as row numbers, not as items, so that a restore picks the same places even
// when other items stand there.
void CVItemsArrayController::saveSelectionPosition()
{
    m_savedSelectionIndexes = selectionIndexes();
    m_savedVisibleRect = m_itemsTable ? m_itemsTable->documentVisibleRect() : QRectF();
}

void CVItemsArrayController::restoreSelectionPosition()
{
    if (m_savedSelectionIndexes)
        setSelectionIndexes(*m_savedSelectionIndexes);
    if (m_itemsTable && !m_savedVisibleRect.isNull())
        m_itemsTable->scrollRectToVisible(m_savedVisibleRect);
    m_savedSelectionIndexes.reset();
    m_savedVisibleRect = QRectF();
}

void CVItemsArrayController::restoreSelectionPositionForMoveOrDelete()
{
    // Selects the row before the first one saved: 4 and 5 saved gives 3. When the first saved row
    // was 0, there is no row before it and the selection is not set here.
    if (m_savedSelectionIndexes && !m_savedSelectionIndexes->isEmpty() && m_savedSelectionIndexes->first() > 0)
        setSelectionIndexes({ m_savedSelectionIndexes->first() - 1 });
    if (m_itemsTable && !m_savedVisibleRect.isNull())
        m_itemsTable->scrollRectToVisible(m_savedVisibleRect);
    m_savedSelectionIndexes.reset();
    m_savedVisibleRect = QRectF();
}

// The scroll is put off by SelectNextScrollDelay, and timedScrollRowToVisible() then uses the
// selection of that moment. After several quick steps each timer therefore scrolls to the latest
// row.
void CVItemsArrayController::selectNext()
{
    ArrayController::selectNext();
    scheduleScrollRowToVisible(SelectNextScrollDelay);
}

void CVItemsArrayController::selectPrevious()
{
    ArrayController::selectPrevious();
    scheduleScrollRowToVisible(0.0);
}

// Timers

int CVItemsArrayController::pendingTimerCount() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](const std::shared_ptr<Timer>& timer) { return timer->isValid(); }));
}

void CVItemsArrayController::scheduleScrollRowToVisible(double delay, const QVariantMap& userInfo)
{
    QPointer<CVItemsArrayController> guard(this);
    // Timers that have already fired are cleared out before a new one is added, so the list does
    // not grow with every key press. Those still running are kept for the destructor to
    // invalidate.
    std::erase_if(m_timers, [](const std::shared_ptr<Timer>& timer) { return !timer->isValid(); });
    m_timers.push_back(Timer::scheduledTimer(
        delay, false,
        [guard](Timer& timer) {
            if (guard)
                guard->timedScrollRowToVisible(timer.userInfo().toMap());
        },
        userInfo));
}

// Puts the rearrangement off by RearrangeDelay, so a row does not jump the moment its value
// changes. Each call adds a timer of its own. For large lists, one that fires while an arrangement
// is under way does nothing, as rearrangeObjects() returns early.
void CVItemsArrayController::scheduleRearrange()
{
    QPointer<CVItemsArrayController> guard(this);
    std::erase_if(m_timers, [](const std::shared_ptr<Timer>& timer) { return !timer->isValid(); });
    m_timers.push_back(Timer::scheduledTimer(RearrangeDelay, false, [guard](Timer&) {
        if (guard)
            guard->timedRearrange();
    }));
}

void CVItemsArrayController::timedRearrange()
{
    // Whether the selected row can be seen is found out before rearranging, since its row number
    // may change. A selection the user has scrolled away from does not pull the view back.
    const qsizetype row = selectionIndex();
    const bool selectedRowVisible =
        m_itemsTable && row >= 0 && m_itemsTable->rectOfRow(row).intersects(m_itemsTable->visibleRect());
    rearrangeObjects();
    if (selectedRowVisible)
        scrollSelectionToVisible();
}

// Runs after selection steps and after an edit ends. Besides scrolling it decides where the
// keyboard focus goes, and for that it reads from userInfo how the edit was left.
void CVItemsArrayController::timedScrollRowToVisible(const QVariantMap& userInfo)
{
    scrollSelectionToVisible();
    if (!m_itemsTable)
        return;
    QWidget* editorResponder = m_itemsPane ? m_itemsPane->previewInitialFirstResponder() : nullptr;
    const int movement = userInfo.value(TableView::TextMovementKey).toInt();
    // Leaving the edit with Tab moves on into the preview. Without a preview responder the focus
    // stays where it is.
    if (movement == TableView::TabTextMovement) {
        if (editorResponder)
            editorResponder->setFocus(Qt::TabFocusReason);
        return;
    }
    // focusWidget() gives the child that last had the focus in that window. If this is the
    // preview's responder it keeps the focus, and otherwise the table takes it, so arrow keys go
    // on working there.
    QWidget* focused = m_itemsTable->window() ? m_itemsTable->window()->focusWidget() : nullptr;
    if (editorResponder && focused == editorResponder)
        editorResponder->setFocus(Qt::OtherFocusReason);
    else
        m_itemsTable->setFocus(Qt::OtherFocusReason);
}

// Notifications and settings

void CVItemsArrayController::registerObservations()
{
    // A second call does nothing, so handlers are not registered twice. While m_observing is set,
    // the cache of sort values may be used, because the notices that drop outdated values are
    // being received.
    if (m_observing)
        return;
    m_observing = true;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Wraps a handler so that the item's cached sort values are dropped before it runs. In the
    // other order a rearrangement begun by the handler could take the old value. A notification
    // about anything but an item is ignored.
    auto itemHandler = [this](void (CVItemsArrayController::*handler)(CVItem*)) {
        return [this, handler](const Notification& notification) {
            if (CVItem* item = dynamic_cast<CVItem*>(notification.object)) {
                forgetSortValuesOfItem(item);
                (this->*handler)(item);
            }
        };
    };
    center.addObserver(this, ManagedObjectContext::ObjectsDidChangeNotification, nullptr,
                       [this](const Notification& notification) { objectsDidChange(notification); });
    center.addObserver(this, CVItem::CVItemNameDidChangeNotification, nullptr, itemHandler(&CVItemsArrayController::itemNameDidChange));
    center.addObserver(this, CVItem::CVItemIconDidChangeNotification, nullptr, itemHandler(&CVItemsArrayController::itemIconDidChange));
    center.addObserver(this, CVItem::CVItemLabelDidChangeNotification, nullptr, itemHandler(&CVItemsArrayController::itemLabelDidChange));
    center.addObserver(this, CVLabel::CVLabelNameDidChangeNotification, nullptr, [this](const Notification&) {
        // Many items can share one label, and the notice does not go through them, so all values
        // for this key are dropped, not those of single items.
        forgetSortValuesForKey(QStringLiteral("label.name"));
        labelNameDidChange();
    });
    center.addObserver(this, CVLabel::CVLabelColorDidChangeNotification, nullptr, [this](const Notification&) { labelColorDidChange(); });
    center.addObserver(this, CVItem::CVItemRatingDidChangeNotification, nullptr, itemHandler(&CVItemsArrayController::itemRatingDidChange));
    center.addObserver(this, CVItem::CVItemDateCreatedDidChangeNotification, nullptr,
                       itemHandler(&CVItemsArrayController::itemDateCreatedDidChange));
    center.addObserver(this, CVItem::CVItemDateModifiedDidChangeNotification, nullptr,
                       itemHandler(&CVItemsArrayController::itemDateModifiedDidChange));
    center.addObserver(this, CVItem::CVItemAttributesDidChangeNotification, nullptr,
                       itemHandler(&CVItemsArrayController::itemAttributesDidChange));

    UserDefaultsController& controller = UserDefaultsController::sharedUserDefaultsController();
    // Each setting's observer lives in m_settingsObservers, so clearing that list in
    // unregisterObservations() ends them all. The notice sent before a change is passed over, as
    // the old value is still set then.
    auto observe = [&](const QString& key, std::function<void()> reaction) {
        m_settingsObservers.push_back(std::make_unique<FunctionObserver>(
            &controller, UserDefaultsController::keyPathForKey(key), ObservingOptions(),
            [reaction](const QString&, Object*, const KeyValueChange& change) {
                if (!change.isPrior)
                    reaction();
            }));
    };
    observe(GenerateItemThumbnailsKey, [this] { redrawTable(); });
    observe(GenerateWebThumbnailsKey, [this] { redrawTable(); });
    // Both settings decide in narrowed() which items are shown, so a redraw would not be enough
    // here.
    observe(ShowTrashTagsKey, [this] { rearrangeObjects(); });
    observe(TagItemsDisplayModeKey, [this] { rearrangeObjects(); });
}

void CVItemsArrayController::unregisterObservations()
{
    if (!m_observing)
        return;
    m_observing = false;
    NotificationCenter::defaultCenter().removeObserver(this);
    m_settingsObservers.clear();
    // Unobserved, a kept value could go out of date unnoticed.
    ++g_sortValueChanges;
    m_sortKeys.reset();
}

// The count rises even when there is no cache, because a background reading may be holding dates
// read before this change, and keepDeferredDates() must notice that.
void CVItemsArrayController::forgetSortValuesOfItem(const CVItem* item)
{
    ++g_sortValueChanges;
    if (!m_sortKeys)
        return;
    for (SortKeyCache::Key& cached : m_sortKeys->byKey)
        cached.forget(item);
}

void CVItemsArrayController::forgetSortValuesForKey(const QString& key)
{
    ++g_sortValueChanges;
    if (m_sortKeys)
        m_sortKeys->byKey.remove(key);
}

// Covers changes that have no notice of their own by dropping cached values for every object the
// context reports as inserted, updated, deleted or refreshed. It has nothing to do as long as no
// sort key is cached.
void CVItemsArrayController::objectsDidChange(const Notification& notification)
{
    if (!m_sortKeys || m_sortKeys->byKey.isEmpty())
        return;
    // An item's own values are kept until the item changes; a value read through another object (a
    // label's name, a tag's) may change with any other object, so those keys go with any such change.
    static const QStringList ownKeys = { QStringLiteral("name"), QStringLiteral("dateAdded"), QStringLiteral("rating") };
    bool others = false;
    for (const QString& kind : { ManagedObjectContext::InsertedObjectsKey, ManagedObjectContext::UpdatedObjectsKey,
                                 ManagedObjectContext::DeletedObjectsKey, ManagedObjectContext::RefreshedObjectsKey }) {
        for (const QVariant& value : notification.userInfo.value(kind).toList()) {
            if (const CVItem* item = toItem(value))
                forgetSortValuesOfItem(item);
            else
                others = true;
        }
    }
    if (others) {
        ++g_sortValueChanges;
        // Only the three keys read directly from an item survive. "label.name" or "tagsString",
        // for instance, are read anew after a label or tag has changed.
        m_sortKeys->byKey.removeIf([](const auto& entry) { return !ownKeys.contains(entry.key()); });
    }
}

void CVItemsArrayController::redrawTable()
{
    if (m_itemsTable)
        m_itemsTable->viewport()->update();
}

void CVItemsArrayController::redrawItem(const CVItem* item)
{
    const qsizetype row = rowOfItem(item);
    // Redraws the item's row alone. An item that is not shown has no row and causes no drawing.
    if (m_itemsTable && row >= 0)
        m_itemsTable->viewport()->update(m_itemsTable->rectOfRow(row).toAlignedRect());
}

void CVItemsArrayController::itemNameDidChange(CVItem* item)
{
    // A change to an item outside the list needs neither a new order nor a redraw. This check and
    // redrawItem() each search the arrangement.
    if (!itemIsShown(item))
        return;
    if (firstSortKey() == QLatin1String("name"))
        scheduleRearrange();
    redrawItem(item);
}

void CVItemsArrayController::itemIconDidChange(CVItem* item)
{
    // Asking for an icon in willDrawRowsAtIndexes() can send this notice while the rows are about
    // to be drawn anyway, so it must not ask for yet another redraw.
    if (m_preparingRows)
        return;
    const qsizetype row = rowOfItem(item);
    if (m_itemsTable && row >= 0 && m_itemsTable->rectOfRow(row).intersects(m_itemsTable->visibleRect()))
        redrawTable();
}

void CVItemsArrayController::itemLabelDidChange(CVItem*)
{
    redrawTable();
    if (firstSortKey() == QLatin1String("label.name"))
        scheduleRearrange();
}

void CVItemsArrayController::labelNameDidChange()
{
    if (firstSortKey() == QLatin1String("label.name"))
        scheduleRearrange();
}

void CVItemsArrayController::labelColorDidChange()
{
    redrawTable();
}

void CVItemsArrayController::itemRatingDidChange(CVItem*)
{
    if (firstSortKey() == QLatin1String("rating"))
        scheduleRearrange();
}

void CVItemsArrayController::itemDateCreatedDidChange(CVItem*)
{
    if (firstSortKey() == QLatin1String("dateCreated"))
        scheduleRearrange();
}

void CVItemsArrayController::itemDateModifiedDidChange(CVItem*)
{
    if (firstSortKey() == QLatin1String("dateModified"))
        scheduleRearrange();
}

// One notice stands for several file attributes without saying which changed, so each sort key
// that depends on them leads to a rearrangement.
void CVItemsArrayController::itemAttributesDidChange(CVItem*)
{
    const QString key = firstSortKey();
    if (key == QLatin1String("dateCreated") || key == QLatin1String("dateModified") || key == QLatin1String("size"))
        scheduleRearrange();
}

// Opening, revealing, renaming

bool CVItemsArrayController::openWithConfirmation(const QList<CVItem*>& items, const QString& informative) const
{
    // Ten items open without a question and eleven bring it up. Any answer but the first button,
    // including the one runSheet() gives without a presenter, keeps them all closed.
    if (items.size() <= 10)
        return true;
    const int answer = runSheet(formatString(localizedString(QStringLiteral("Are you sure you want to open these %lu items?")),
                                             qulonglong(items.size())),
                                informative, { localizedString(QStringLiteral("Open")), localizedString(QStringLiteral("Cancel")) });
    return answer == CVAlertPresenter::FirstButtonReturn;
}

void CVItemsArrayController::openItemsInApplication(const QList<CVItem*>& items)
{
    if (!openWithConfirmation(items, localizedString(QStringLiteral("Each item will be opened in its original application."))))
        return;
    QList<CVItem*> notes;
    for (CVItem* item : items) {
        // Items of type 1 are collected and shown together in tabs of the library window, even
        // though the caller asked for an application. The others go to the workspace one by one.
        if (item->itemType() == 1)
            notes.append(item);
        else if (!item->isEncrypted())
            Workspace::openFile(item->absoluteFilename());
        // An encrypted item is opened only from its tab, where it can be decrypted for viewing.
    }
    if (!notes.isEmpty()) {
        if (m_libraryWindow)
            m_libraryWindow->makeKeyAndOrderFront(nullptr);
        if (m_itemsPane)
            m_itemsPane->showTabsForItems(notes);
    }
}

void CVItemsArrayController::openItemsInTab(const QList<CVItem*>& items)
{
    if (!openWithConfirmation(items, localizedString(QStringLiteral("Each item will be opened in its own tab."))))
        return;
    QList<CVItem*> tabs;
    for (CVItem* item : items) {
        // An item that no plug-in can show has no tab to open in, so its file goes to the
        // application instead.
        if (CVPlugInManager::sharedManager().pluginForItem(item))
            tabs.append(item);
        else
            Workspace::openFile(item->absoluteFilename());
    }
    if (!tabs.isEmpty()) {
        if (m_libraryWindow)
            m_libraryWindow->makeKeyAndOrderFront(nullptr);
        if (m_itemsPane)
            m_itemsPane->showTabsForItems(tabs);
    }
}

// The setting chooses between tabs and applications, and the Command key turns that choice round:
// with the setting at 0, a Command double click opens tabs.
void CVItemsArrayController::openItems(const QList<CVItem*>& items, quint64 modifierFlags)
{
    bool inTabs = defaults().integerForKey(DefaultOpenItemsActionKey) != 0;
    if (modifierFlags & Event::CommandKeyMask)
        inTabs = !inTabs;
    if (inTabs)
        openItemsInTab(items);
    else
        openItemsInApplication(items);
}

void CVItemsArrayController::openSelectionInApplication(QObject*)
{
    openItemsInApplication(selectedItems());
}

void CVItemsArrayController::openSelectionInTab(QObject*)
{
    openItemsInTab(selectedItems());
}

void CVItemsArrayController::tableDoubleClicked(QObject*)
{
    if (!m_itemsTable)
        return;
    // A double click outside the rows finds no item and ends here.
    CVItem* clicked = itemAtRow(m_itemsTable->clickedRow());
    if (!clicked)
        return;
    const QList<CVItem*> selection = selectedItems();
    const quint64 flags = Application::sharedApplication().currentEvent().modifierFlags();
    // A double click on a selected row opens the whole selection. On a row outside the selection
    // it opens that one item and leaves the others closed.
    openItems(selection.contains(clicked) ? selection : QList<CVItem*> { clicked }, flags);
}

void CVItemsArrayController::revealInFinder(QObject*)
{
    for (CVItem* item : selectedItems()) {
        const QString path = item->absoluteFilename();
        Workspace::selectFile(path, QFileInfo(path).absolutePath());
    }
}

void CVItemsArrayController::renameItem(QObject*)
{
    if (!m_itemsTable || selectionIndex() < 0)
        return;
    const qsizetype column = m_itemsTable->columnWithIdentifier(CVItemsTableNameColumnIdentifier);
    if (column >= 0)
        m_itemsTable->editColumn(column, selectionIndex(), true);
}

// Validation

bool CVItemsArrayController::selectedItemsExist() const
{
    const QList<CVItem*> items = selectedItems();
    // The test for an empty selection is needed because all_of is true for an empty list, which
    // would enable the commands with nothing selected.
    return !items.isEmpty() && std::all_of(items.begin(), items.end(), [](CVItem* item) { return item->fileExists(); });
}

bool CVItemsArrayController::canOpenSelectionInApplication() const
{
    if (!selectedItemsExist())
        return false;
    // An encrypted item opens in an application only while it is decrypted for viewing, which happens in
    // its tab; in the list it counts as not viewed.
    const QList<CVItem*> items = selectedItems();
    return std::none_of(items.begin(), items.end(), [](CVItem* item) { return item->isEncrypted(); });
}

bool CVItemsArrayController::canMoveToDeletedItems() const
{
    const QList<CVItem*> items = selectedItems();
    return !items.isEmpty() && std::none_of(items.begin(), items.end(), isInTrash);
}

// Answers whether a menu command is enabled. Actions not named here are enabled, so a new action
// that needs a selection has to be added.
bool CVItemsArrayController::validateAction(const QString& action) const
{
    if (action == QLatin1String("revealInFinder:") || action == QLatin1String("openSelectionInTab:")
        || action == QLatin1String("renameItem:"))
        return selectedItemsExist();
    if (action == QLatin1String("openSelectionInApplication:"))
        return canOpenSelectionInApplication();
    if (action == QLatin1String("remove:"))
        return canRemove();
    if (action == QLatin1String("moveToDeletedItems:"))
        return canMoveToDeletedItems();
    return true;
}

// Removal

int CVItemsArrayController::runSheet(const QString& message, const QString& informative, const QStringList& buttons) const
{
    // The alert goes through the manager of this controller's own library when it has one, and
    // otherwise through the shared manager.
    ManagedObjectContext* context = managedObjectContext();
    CVLibraryManager& manager = context ? CVLibraryManager::managerForContext(context) : CVLibraryManager::sharedManager();
    CVAlertPresenter* presenter = manager.alertPresenter();
    // Without a presenter nobody can agree: the answer is Cancel's.
    return presenter ? presenter->runModalAlert({ message, informative, buttons }) : -1001;
}

void CVItemsArrayController::remove(QObject*)
{
    const QList<CVItem*> items = selectedItems();
    if (items.size() == 1 && m_itemsPane)
        m_itemsPane->savePreviewedItem();
    removeItems(items);
}

// Asks every time, whatever the setting for confirming deletions says. removeItems() is the one
// that respects that setting.
void CVItemsArrayController::moveToDeletedItems(QObject*)
{
    removeWithQuestion(selectedItems(), 0);
}

// Chooses one of three outcomes: leaving the selected groups, moving to the trash, or being
// deleted for good. Deleting for good always asks, as it goes through removeWithQuestion(), while
// the confirm setting affects moves to the trash alone. A selection partly in the trash becomes
// kind 2, so one question covers both halves.
void CVItemsArrayController::removeItems(const QList<CVItem*>& items)
{
    if (items.isEmpty())
        return;
    const bool anyInTrash = std::any_of(items.begin(), items.end(), isInTrash);
    const bool anyOutside = std::any_of(items.begin(), items.end(), [](CVItem* item) { return !isInTrash(item); });
    const bool confirm = defaults().boolForKey(ConfirmItemDeleteKey);
    // In a search of scope 0 the result is judged by where the items lie, before the selected
    // group is looked at. If none is in the trash and no confirmation is wanted, the rules for the
    // selected group below still apply.
    if (m_itemsPane && m_itemsPane->isSearchBarVisible() && m_itemsPane->searchGroupScope() == 0) {
        if (anyInTrash) {
            removeWithQuestion(items, anyOutside ? 2 : 1);
            return;
        }
        if (anyOutside && confirm) {
            removeWithQuestion(items, 0);
            return;
        }
    }
    const QList<CVGroup*> groups = m_itemsPane ? m_itemsPane->selectedGroups() : QList<CVGroup*>();
    CVGroup* group = groups.value(0);
    // Removing from a group of type 50 takes the items out of the selected groups and leaves them
    // in the library, so no question is asked.
    if (group && group->groupType() == 50) {
        removeFromUserGroups(items);
    } else if (group && group->isTrashFolder()) {
        removeWithQuestion(items, 1);
    } else if (anyInTrash) {
        removeWithQuestion(items, anyOutside ? 2 : 1);
    } else if (confirm) {
        removeWithQuestion(items, 0);
    } else {
        moveToTrashKeepingPosition(items, false);
    }
}

// kind: 0 move to the trash, 1 delete from the trash, 2 both.
void CVItemsArrayController::removeWithQuestion(const QList<CVItem*>& items, int kind)
{
    if (items.isEmpty())
        return;
    const bool one = items.size() == 1;
    const QString cancel = localizedString(QStringLiteral("Cancel"));
    int answer = 0;
    if (kind == 0) {
        answer = runSheet(
            localizedString(one ? QStringLiteral("Are you sure you want to remove this item from the library?")
                                : QStringLiteral("Are you sure you want to remove these items from the library?")),
            localizedString(one ? QStringLiteral("The item will be removed from the library and all groups that contain it and moved to the Trash.")
                                : QStringLiteral("The items will be removed from the library and all groups that contain them and moved to the Trash.")),
            { localizedString(QStringLiteral("Remove")), cancel });
    } else if (kind == 1) {
        answer = runSheet(one ? localizedString(QStringLiteral("Are you sure you want to permanently delete this item?"))
                              : formatString(localizedString(QStringLiteral("Are you sure you want to permanently delete these %ld items?")),
                                             qlonglong(items.size())),
                          localizedString(one ? QStringLiteral("The item and its file will be deleted.")
                                              : QStringLiteral("The items and their files will be deleted.")),
                          { localizedString(QStringLiteral("Delete")), cancel });
    } else {
        answer = runSheet(localizedString(QStringLiteral("Are you sure you want to remove these items?")),
                          localizedString(QStringLiteral("Items in the library will be moved to the Trash. Items in the Trash will be deleted and their files removed.")),
                          { localizedString(QStringLiteral("Remove")), cancel });
    }
    // Every answer other than the first button leaves the items untouched.
    if (answer != CVAlertPresenter::FirstButtonReturn)
        return;
    if (kind == 0)
        moveToTrashKeepingPosition(items, true);
    else if (kind == 1)
        deleteFromTrashKeepingPosition(items);
    else
        mixedRemovalKeepingPosition(items);
}

// Kept apart from what saveSelectionPosition() stores, so the two do not overwrite each other
// while a move to the trash runs over several slices.
void CVItemsArrayController::savePositionForRemoval()
{
    m_removalIndexes = selectionIndexes();
    m_removalVisibleRect = m_itemsTable ? m_itemsTable->documentVisibleRect() : QRectF();
}

void CVItemsArrayController::restorePositionAfterRemoval()
{
    // After the removal the row before the first removed one is selected: rows 3 and 4 removed
    // gives row 2. When the first was row 0, no selection is set here.
    if (m_removalIndexes && !m_removalIndexes->isEmpty() && m_removalIndexes->first() > 0)
        setSelectionIndexes({ m_removalIndexes->first() - 1 });
    if (m_itemsTable && !m_removalVisibleRect.isNull())
        m_itemsTable->scrollRectToVisible(m_removalVisibleRect);
    m_removalIndexes.reset();
    m_removalVisibleRect = QRectF();
}

void CVItemsArrayController::moveToTrashKeepingPosition(const QList<CVItem*>& items, bool)
{
    const QList<CVGroup*> groups = m_itemsPane ? m_itemsPane->selectedGroups() : QList<CVGroup*>();
    const bool tagGroup = !groups.isEmpty() && groups.first()->isTagGroup();
    // Saved before the move begins, because the removal changes the row numbers. The position is
    // restored in the callback, which for a large move runs after this method has returned.
    savePositionForRemoval();
    removeItemsFromLibrary(items, [this, tagGroup](const QList<CVItem*>&) {
        // In a tag group just the scroll position is restored, and the selection is not moved to
        // the row before.
        if (tagGroup)
            m_removalIndexes.reset();
        restorePositionAfterRemoval();
    });
}

void CVItemsArrayController::deleteFromTrashKeepingPosition(const QList<CVItem*>& items)
{
    savePositionForRemoval();
    removeItemsFromTrash(items);
    // The source list is reloaded before the selection is restored, so the restored rows have the
    // last word.
    if (m_itemsPane)
        m_itemsPane->reloadSourceList();
    restorePositionAfterRemoval();
}

// Splits the items by where they lie before anything moves. Afterwards all of them would be in the
// trash, and those meant to be kept there would be deleted as well.
void CVItemsArrayController::mixedRemovalKeepingPosition(const QList<CVItem*>& items)
{
    std::vector<std::pair<CVItem*, ManagedObjectID>> inTrash;
    QList<CVItem*> outside;
    for (CVItem* item : items) {
        if (isInTrash(item))
            inTrash.emplace_back(item, item->objectID());
        else
            outside.append(item);
    }
    savePositionForRemoval();
    // The items in the trash are deleted once the others are in it; one deleted meanwhile is passed over.
    ManagedObjectContext* context = managedObjectContext();
    removeItemsFromLibrary(outside, [this, context, inTrash = std::move(inTrash)](const QList<CVItem*>&) {
        QList<CVItem*> still;
        if (context && context == managedObjectContext())
            for (const auto& [item, id] : inTrash)
                if (context->objectRegisteredForID(id) == item && !item->isDeleted())
                    still.append(item);
        removeItemsFromTrash(still);
        if (m_itemsPane)
            m_itemsPane->reloadSourceList();
        restorePositionAfterRemoval();
    });
}

void CVItemsArrayController::removeFromUserGroups(const QList<CVItem*>& items)
{
    // Items, groups and position are taken before the animation starts, since the selection may be
    // different when it ends. The guard covers a controller destroyed during the animation.
    const QList<CVGroup*> groups = m_itemsPane ? m_itemsPane->selectedGroups() : QList<CVGroup*>();
    savePositionForRemoval();
    QPointer<CVItemsArrayController> guard(this);
    auto finish = [guard, items, groups] {
        if (!guard)
            return;
        for (CVGroup* group : groups)
            group->removeItems(items);
        // The group's members change through the notification queue; what this list shows goes at once.
        guard->removeObjectsKeepingOrder(objectsOf(items));
        guard->restorePositionAfterRemoval();
    };
    // With a table the removal waits for the animation to call back, and without one it happens at
    // once.
    if (m_itemsTable)
        m_itemsTable->showDeleteAnimation(finish);
    else
        finish();
}

void CVItemsArrayController::removeObjectsKeepingOrder(const QVariantList& objects)
{
    // What stays keeps its place: the arrangement less the removed objects is the new arrangement, so a
    // large list is not sorted again on the main thread. A list that shows less than its content (a
    // filter, trashed items hidden) or is being arranged is arranged afresh.
    if (!objects.isEmpty() && !m_arrangement && !sortDescriptors().isEmpty() && arrangedObjects().size() == contentList().size()) {
        QSet<const void*> gone;
        gone.reserve(objects.size());
        for (const QVariant& object : objects)
            if (const Object* pointer = toObject(object))
                gone.insert(pointer);
        QVariantList kept;
        kept.reserve(arrangedObjects().size());
        // Objects are recognised by address, so each row costs one lookup however many are
        // removed. Values that hold no object are kept.
        for (const QVariant& object : arrangedObjects())
            if (const Object* pointer = toObject(object); !pointer || !gone.contains(pointer))
                kept.append(object);
        // With five rows and two removed, three are kept here, and the content left after
        // removeObjects() also counts three, so arrangeObjects() takes this order. While it is
        // set, rearrangeObjects() does not start a background arrangement either.
        m_presorted = std::move(kept);
    }
    removeObjects(objects);
    // Cleared in case the removal did not lead to a new arrangement, so the order is not left for
    // some later list.
    m_presorted.reset();
}

void CVItemsArrayController::removeItemsFromLibrary(const QList<CVItem*>& items, std::function<void(const QList<CVItem*>&)> done)
{
    // One move at a time: the one under way ends first.
    if (m_trashMove) {
        // The largest slice size makes the call below take all remaining items at once and finish.
        // The earlier move's callback has then run before the new move begins.
        m_trashMove->sliceSize = std::numeric_limits<qsizetype>::max();
        continueTrashMove();
    }
    CVLibrary* root = library();
    ManagedObjectContext* context = managedObjectContext();
    if (!root || !root->trashFolder() || !context || items.isEmpty()) {
        // The callback runs even when nothing can be moved, because callers restore the selection
        // and delete items already in the trash from there.
        if (done)
            done({});
        return;
    }
    // An item not saved yet takes its permanent ID now, so a save between two slices cannot change the
    // ID it is looked up by; when that fails, everything moves at once.
    bool slices = items.size() > TrashMoveSliceThreshold;
    if (slices) {
        QList<ManagedObject*> unsaved;
        for (CVItem* item : items)
            if (item->objectID().isTemporaryID())
                unsaved << item;
        if (!unsaved.isEmpty() && !context->obtainPermanentIDsForObjects(unsaved))
            slices = false;
    }
    auto move = std::make_unique<TrashMove>();
    move->context = context;
    move->done = std::move(done);
    move->items.reserve(size_t(items.size()));
    for (CVItem* item : items)
        move->items.emplace_back(item, item->objectID());
    // Without slices a single call takes everything, so the move and its callback are done before
    // this method returns.
    move->sliceSize = slices ? TrashMoveSliceThreshold : std::numeric_limits<qsizetype>::max();
    // The autosave waits for the last slice, so no save of a half-done move comes between two slices.
    if (slices) {
        move->heldAutosave = true;
        CVLibraryManager::managerForContext(context).holdAutosave();
    }
    m_trashMove = std::move(move);
    // Nothing of the list's content is touched while the library changes in bulk.
    if (m_itemsPane)
        m_itemsPane->unbindItemsArrayControllers();
    continueTrashMove();
}

// Moves one slice and either schedules the next or ends the move. It needs m_trashMove to be set.
// If the library was closed or changed meanwhile, no further item is moved, but the clean-up below
// still runs and the callback gets an empty list.
void CVItemsArrayController::continueTrashMove()
{
    TrashMove& move = *m_trashMove;
    ManagedObjectContext* context = managedObjectContext();
    CVLibrary* root = library();
    CVTrashFolder* trash = root ? root->trashFolder() : nullptr;
    const bool open = context && context == move.context && trash;
    const auto live = [&](const TrashMove::Entry& entry) {
        // The address is compared first, and isDeleted() is asked only when the object registered
        // under the ID is this very one. An address that no longer belongs to the item is thus
        // never followed.
        return context->objectRegisteredForID(entry.second) == entry.first && !entry.first->isDeleted();
    };
    if (open && move.next < move.items.size()) {
        QElapsedTimer clock;
        clock.start();
        QList<CVItem*> slice;
        // Compares what is left with the slice size in place of adding the two, because the size
        // may be the largest possible value. With 1000 items, 900 done and a slice of 150, the 100
        // left are fewer, so the end is 1000.
        const size_t end = move.items.size() - move.next <= size_t(move.sliceSize) ? move.items.size() : move.next + size_t(move.sliceSize);
        slice.reserve(qsizetype(end - move.next));
        // next moves on past items that are gone as well, so each entry is looked at once and the
        // move is sure to end.
        for (; move.next < end; ++move.next)
            if (live(move.items[move.next]))
                slice.append(move.items[move.next].first);
        CVItemsPane* pane = m_itemsPane;
        const QList<CVItem*> moved =
            CVItem::moveItemsToFolder(slice, trash, [pane](CVItem* item) { return !pane || pane->hideViewedItem(item); });
        // Only what really went to the trash leaves the groups; an item whose file stayed keeps its place.
        // The groups still holding a moved item are found from the item's side, so each membership costs
        // the same however many items the library and its other groups hold.
        QHash<CVItemGroup*, QList<CVItem*>> stillHeld;
        // A hash has no fixed order, so this list remembers the groups as they were first met and
        // they are changed in that order.
        QList<CVItemGroup*> holding;
        for (CVItem* item : moved) {
            move.moved.emplace_back(item, item->objectID());
            // Memberships are collected for the whole slice before any group is changed, so no
            // list is altered while it is being read. Each group then gets one call with all its
            // items, not one call per item.
            for (CVItemGroup* group : item->groups())
                if (!group->isTrashFolder()) {
                    auto it = stillHeld.find(group);
                    if (it == stillHeld.end()) {
                        it = stillHeld.insert(group, {});
                        holding.append(group);
                    }
                    it->append(item);
                }
        }
        for (CVItemGroup* group : std::as_const(holding))
            group->removeItems(stillHeld.value(group));
        context->processPendingChanges();
        // Empties the undo stack after every slice, so neither the move nor earlier changes in
        // this context can be undone afterwards.
        if (UndoManager* undo = context->undoManager())
            undo->removeAllActions();
        if (move.next < move.items.size()) {
            // The next slice takes as many items as fit its time at the pace of this one, growing at most
            // fourfold.
            const qint64 elapsed = std::max<qint64>(clock.elapsed(), 1);
            const qsizetype fitting = qsizetype(double(slice.size()) * TrashMoveSliceMilliseconds / double(elapsed));
            // With a budget of 50 ms, a slice of 200 items that took 100 ms would be followed by
            // one of 100. The size stays at 16 or more so the move always gets on, and the inner
            // max keeps the upper bound from falling below 16, which std::clamp requires.
            move.sliceSize = std::clamp<qsizetype>(fitting, 16, std::max<qsizetype>(16, slice.size() * 4));
            QTimer::singleShot(0, this, [this] {
                // A new removal may have finished this move before the timer fires, so the member
                // is checked and not assumed.
                if (m_trashMove)
                    continueTrashMove();
            });
            return;
        }
    }
    // Taken out of the member first, so the callback at the end may start another move. The
    // reference move no longer stands for the member from here on.
    std::unique_ptr<TrashMove> finished = std::move(m_trashMove);
    if (open && finished->heldAutosave)
        CVLibraryManager::managerForContext(context).releaseAutosave();
    QList<CVItem*> moved;
    if (open) {
        moved.reserve(qsizetype(finished->moved.size()));
        // Items moved by an early slice may have gone before the last one, so they are checked
        // again before the list and the callback receive them.
        for (const TrashMove::Entry& entry : finished->moved)
            if (live(entry))
                moved.append(entry.first);
    }
    // The list drops the moved items in one step before the panes are bound again, so the bindings
    // return to content without them.
    removeObjectsKeepingOrder(objectsOf(moved));
    if (m_itemsPane)
        m_itemsPane->bindItemsArrayControllers();
    if (finished->done)
        finished->done(moved);
}

// Deletes items for good, together with their files. The order is file, folder and groups, this
// list, then the object itself, so no group or row refers to an item that is already deleted.
// Nothing here can be undone, as the undo stack is emptied at the end.
void CVItemsArrayController::removeItemsFromTrash(const QList<CVItem*>& items)
{
    if (items.isEmpty())
        return;
    ManagedObjectContext* context = managedObjectContext();
    CVLibraryManager& manager = context ? CVLibraryManager::managerForContext(context) : CVLibraryManager::sharedManager();
    for (CVItem* item : items) {
        const QString path = item->libraryAbsoluteFilename();
        // The file is deleted only if it lies inside the library's folder, so a file elsewhere on
        // the disk stays even though its item goes. A failed deletion is logged and the item is
        // removed all the same.
        if (!path.isEmpty() && QFileInfo::exists(path) && manager.isPathInsideLibraryFolder(path)) {
            Error error;
            if (!FileManager::defaultManager().removeItem(path, &error))
                qWarning().noquote() << formatString(QStringLiteral("Unable to remove file from trash: %@ error: %@"), path,
                                                     error.localizedDescription());
        }
        if (CVFolder* folder = item->folder())
            folder->removeItemsObject(item);
        // The list of groups is copied first, because removing the item changes its memberships
        // during the loop.
        const QList<CVItemGroup*> groups = item->groups();
        for (CVItemGroup* group : groups)
            group->removeItemsObject(item);
    }
    removeObjectsKeepingOrder(objectsOf(items));
    if (context) {
        for (CVItem* item : items)
            context->deleteObject(item);
        context->processPendingChanges();
        if (UndoManager* undo = context->undoManager())
            undo->removeAllActions();
    }
}

// Delegate

void CVItemsArrayController::tableViewEnterKeyPressed(CVTableView*, const Event& event)
{
    // The character U+0003 starts a rename, as the rename command does. Any other key reported
    // here opens the selection, with the modifier keys passed on to choose between tabs and
    // applications.
    if (event.charactersIgnoringModifiers() == QString(QChar(0x03))) {
        renameItem(nullptr);
        return;
    }
    openItems(selectedItems(), event.modifierFlags());
}

// Space reads on through the preview first and moves to the next item only when the preview cannot
// scroll further. Shift does the same backwards.
void CVItemsArrayController::tableViewSpaceKeyPressed(CVTableView*, bool shiftKeyDown)
{
    if (shiftKeyDown) {
        if (m_itemsPane && m_itemsPane->canScrollPreviewUp())
            m_itemsPane->scrollPreviewUp();
        else
            selectPrevious();
    } else {
        if (m_itemsPane && m_itemsPane->canScrollPreviewDown())
            m_itemsPane->scrollPreviewDown();
        else
            selectNext();
    }
}

void CVItemsArrayController::tableViewDeleteSelection(CVTableView*)
{
    if (canRemove())
        remove(nullptr);
    else
        Application::sharedApplication().beep();
}

void CVItemsArrayController::tableViewEndedEditing(CVTableView*, const QVariantMap& userInfo)
{
    // A new name may belong in another row, so the list is arranged before the scroll. userInfo
    // carries the key that ended the edit, from which timedScrollRowToVisible() chooses the focus.
    rearrangeObjects();
    scheduleScrollRowToVisible(0.0, userInfo);
}

bool CVItemsArrayController::shouldSelectRow(TableView*, qsizetype)
{
    // The selection stays where it is while the preview reports that its changes cannot be saved.
    // Without a pane there is nothing to ask.
    return !m_itemsPane || m_itemsPane->previewCanSaveChanges();
}

bool CVItemsArrayController::selectionShouldChange(TableView*)
{
    return !m_itemsPane || m_itemsPane->previewCanSaveChanges();
}

QColor CVItemsArrayController::labelColorForRow(CVTableView*, qsizetype row)
{
    CVItem* item = itemAtRow(row);
    CVLabel* label = item ? item->label() : nullptr;
    // An invalid colour stands for no label, and also for a row without an item.
    return label ? label->color() : QColor();
}

void CVItemsArrayController::selectionDidChange(TableView* tableView)
{
    // When the table was being synced from the controller, the indexes came from there and are not
    // set again. The library is told about the selection in both cases.
    if (!m_syncingTable) {
        m_syncingTable = true;
        setSelectionIndexes(tableView->selectedRowIndexes());
        m_syncingTable = false;
    }
    // While the content is empty, for example before a list is filled, the selection stored in the
    // library is left alone and not overwritten with nothing.
    if (!contentList().isEmpty())
        if (CVLibrary* root = library()) {
            QList<ManagedObject*> objects;
            for (CVItem* item : selectedItems())
                objects.append(item);
            root->setSelectedItems(objects);
        }
}

CVItem* CVItemsArrayController::itemForRow(CVItemsTableView*, qsizetype row)
{
    return itemAtRow(row);
}

void CVItemsArrayController::discardEditingForColumn(CVTableView*, qsizetype, qsizetype)
{
    discardEditing();
}

void CVItemsArrayController::willDrawRowsAtIndexes(CVItemsTableView*, const QList<qsizetype>& rows)
{
    // Icons and thumbnails start loading for the rows about to be drawn.
    PreparingRows preparing(this);
    for (qsizetype row : rows)
        if (CVItem* item = itemAtRow(row))
            (void)item->iconImage();
}

void CVItemsArrayController::swipeWithEvent(CVItemsTableView*, const Event& event)
{
    // A negative movement on either axis goes to the next item, and everything else goes to the
    // previous one. At either end of the list the swipe does nothing.
    const bool next = event.deltaX() < 0 || event.deltaY() < 0;
    if (next) {
        if (canSelectNext())
            selectNext();
    } else if (canSelectPrevious()) {
        selectPrevious();
    }
}
