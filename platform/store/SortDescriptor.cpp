/*
 * Compares objects by the values at a key path and sorts lists by several such keys.
 * compareObjects reads both values and hands them to compareValues, which settles nil first, then
 * tries the built-in selectors, then the registered comparators, and applies the direction last.
 * sortedArray reads its values up front and sorts indexes rather than objects. The comparator
 * registry is shared by the whole process and guarded by a mutex; a custom comparator must be
 * registered before a sort names it, or the generic comparison is used instead.
 */
#include "platform/store/SortDescriptor.h"

#include "platform/core/KeyValueCoding.h"
#include "platform/data/Coder.h"
#include "platform/data/KeyedArchiveRegistry.h"
#include "platform/store/Predicate.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <vector>

namespace platform {

namespace {
struct Registry {
    std::mutex mutex;
    QHash<QString, SortDescriptor::Comparator> comparators;
};

// Built on first use, so registering a comparator from another file's static initialiser works
// whatever the initialisation order.
Registry& registry()
{
    static Registry instance;
    return instance;
}

// String comparisons and registered comparators may return a number of any size. Cutting it to -1,
// 0 or 1 keeps the promised range and makes the later negation for descending order free of
// overflow.
int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Sets *known because 0 alone could mean either a tie or an unrecognised selector. The
// string-specific selectors apply their rule only when both values are strings; other pairs, such
// as two numbers, go to Predicate::compareValues and so order as under "compare:".
int builtInCompare(const QString& selector, const QVariant& a, const QVariant& b, bool* known)
{
    *known = true;
    const bool strings = a.metaType().id() == QMetaType::QString && b.metaType().id() == QMetaType::QString;
    if (selector == QLatin1String("compare:")) {
        const int order = Predicate::compareValues(a, b, 0);
        // A result of -2 is not passed on as an order: it becomes 0, so the pair ties and the next
        // descriptor decides.
        return order == -2 ? 0 : order;
    }
    if (selector == QLatin1String("caseInsensitiveCompare:")) {
        if (strings)
            return sign(QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive));
        const int order = Predicate::compareValues(a, b, 0);
        return order == -2 ? 0 : order;
    }
    if (selector == QLatin1String("localizedCompare:")) {
        if (strings)
            return sign(QString::localeAwareCompare(a.toString(), b.toString()));
        const int order = Predicate::compareValues(a, b, 0);
        return order == -2 ? 0 : order;
    }
    if (selector == QLatin1String("localizedCaseInsensitiveCompare:")) {
        if (strings)
            return sign(QString::localeAwareCompare(a.toString().toCaseFolded(), b.toString().toCaseFolded()));
        const int order = Predicate::compareValues(a, b, 0);
        return order == -2 ? 0 : order;
    }
    *known = false;
    return 0;
}
} // namespace

SortDescriptor::SortDescriptor(const QString& key, bool ascending, const QString& selector)
    : m_key(key)
    , m_ascending(ascending)
    , m_selector(selector.isEmpty() ? QStringLiteral("compare:") : selector)
{
}

void SortDescriptor::registerComparator(const QString& selector, Comparator comparator)
{
    // Inserting under a name that is already registered replaces the earlier comparator. Built-in
    // names are looked up first, so an entry under one of them is not reached.
    std::lock_guard lock(registry().mutex);
    registry().comparators.insert(selector, std::move(comparator));
}

bool SortDescriptor::hasComparator(const QString& selector)
{
    bool known = false;
    // Called only for the known flag; the order of the two invalid values is ignored.
    builtInCompare(selector, QVariant(), QVariant(), &known);
    if (known)
        return true;
    std::lock_guard lock(registry().mutex);
    return registry().comparators.contains(selector);
}

int SortDescriptor::compareValues(const QVariant& a, const QVariant& b) const
{
    const bool nilA = !a.isValid() || a.isNull();
    const bool nilB = !b.isValid() || b.isNull();
    int order = 0;
    if (nilA || nilB) {
        // Two nils tie, and a single nil comes first. The direction is applied afterwards, so a
        // descending sort puts nils last.
        order = nilA == nilB ? 0 : (nilA ? -1 : 1);
    } else {
        bool known = false;
        order = builtInCompare(m_selector, a, b, &known);
        if (!known) {
            Comparator comparator;
            {
                std::lock_guard lock(registry().mutex);
                // The comparator is copied under the lock and called after its release. The mutex
                // is not recursive, so a comparator that itself used the registry would otherwise
                // deadlock.
                comparator = registry().comparators.value(m_selector);
            }
            order = comparator ? sign(comparator(a, b)) : sign(Predicate::compareValues(a, b, 0) == -2 ? 0 : Predicate::compareValues(a, b, 0));
        }
    }
    return m_ascending ? order : -order;
}

int SortDescriptor::compareObjects(const QVariant& a, const QVariant& b) const
{
    // Reads both values anew on each call; for whole lists sortedArray avoids that cost.
    return compareValues(valueForKeyPath(a, m_key), valueForKeyPath(b, m_key));
}

QVariantList SortDescriptor::sortedArray(const QVariantList& objects, const QList<SortDescriptor>& descriptors)
{
    // With no descriptors, or fewer than two objects, the input comes back in its own order and no
    // key path is read.
    if (descriptors.isEmpty() || objects.size() < 2)
        return objects;
    const size_t count = size_t(objects.size());
    const size_t keyCount = size_t(descriptors.size());
    // Values are taken once per object, not once per comparison: reading through key-value coding costs
    // far more than comparing.
    std::vector<QVariant> values(count * keyCount);
    // The values form one flat table, a row per object. With 2 keys, the second value of object 3
    // is at 3 * 2 + 1 = 7.
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < keyCount; ++k)
            values[i * keyCount + k] = valueForKeyPath(objects[qsizetype(i)], descriptors[qsizetype(k)].key());
    std::vector<qsizetype> order(count);
    std::iota(order.begin(), order.end(), 0);
    // One "compare:" key over strings only, the common list sorted by name, compares the strings directly.
    bool plainStrings = keyCount == 1 && descriptors.first().selector() == QLatin1String("compare:");
    // Stops at the first value that is not a string; one nil or number is enough to send the whole
    // list down the general path.
    for (size_t i = 0; plainStrings && i < count; ++i)
        plainStrings = values[i].metaType().id() == QMetaType::QString;
    if (plainStrings) {
        std::vector<QString> strings(count);
        for (size_t i = 0; i < count; ++i)
            strings[i] = values[i].toString();
        const bool ascending = descriptors.first().ascending();
        std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
            const int result = QString::compare(strings[size_t(x)], strings[size_t(y)]);
            // Descending order tests for > 0 rather than reversing the finished result, so objects
            // with equal strings keep their input order in both directions.
            return ascending ? result < 0 : result > 0;
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
            for (size_t k = 0; k < keyCount; ++k) {
                const int result = descriptors[qsizetype(k)].compareValues(values[size_t(x) * keyCount + k],
                                                                            values[size_t(y) * keyCount + k]);
                // compareValues has already applied this key's direction, so a negative result
                // means x goes first. Later keys are consulted only on a tie; if all keys tie,
                // false leaves the pair to the stable sort.
                if (result != 0)
                    return result < 0;
            }
            return false;
        });
    }
    QVariantList sorted;
    sorted.reserve(objects.size());
    for (qsizetype index : order)
        sorted << objects[index];
    return sorted;
}

QVariantMap SortDescriptor::toVariantMap() const
{
    return {{QStringLiteral("key"), m_key}, {QStringLiteral("ascending"), m_ascending}, {QStringLiteral("selector"), m_selector}};
}

ArchiveCoding SortDescriptor::archiveCoding()
{
    return ArchiveCoding{
        QStringLiteral("NSSortDescriptor"),
        {},
        QMetaType::fromType<SortDescriptor>(),
        [](const QVariant& value, Coder& coder) {
            const auto descriptor = value.value<SortDescriptor>();
            coder.encodeObject(descriptor.key(), QStringLiteral("NSKey"));
            coder.encodeBool(descriptor.ascending(), QStringLiteral("NSAscending"));
            coder.encodeObject(descriptor.selector(), QStringLiteral("NSSelector"));
        },
        [](Coder& coder) -> QVariant {
            const QVariant key = coder.decodeObject(QStringLiteral("NSKey"));
            const QVariant selector = coder.decodeObject(QStringLiteral("NSSelector"));
            // An absent key or selector is accepted and becomes an empty string; only a value of
            // another type fails the decoding.
            if ((key.isValid() && key.metaType().id() != QMetaType::QString)
                || (selector.isValid() && selector.metaType().id() != QMetaType::QString)) {
                coder.failWithError(Error::make(QStringLiteral("NSCocoaErrorDomain"), 4864,
                                                QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format."),
                                                QStringLiteral("A sort descriptor's key or selector is not a string.")));
                return {};
            }
            const QString name = selector.toString();
            return QVariant::fromValue(SortDescriptor(key.toString(), coder.decodeBool(QStringLiteral("NSAscending")),
                                                      name.isEmpty() ? QStringLiteral("compare:") : name));
        }};
}

namespace {
// Runs during static initialisation for its side effect; the bool exists only to give the lambda a
// variable to initialise.
[[maybe_unused]] const bool archiveCodingRegistered = [] {
    KeyedArchiveRegistry::shared().registerCoding(SortDescriptor::archiveCoding());
    return true;
}();
} // namespace

SortDescriptor SortDescriptor::fromVariantMap(const QVariantMap& map)
{
    // A map without "ascending" sorts ascending, and one without "selector" passes an empty
    // string, which the constructor turns into "compare:".
    return SortDescriptor(map.value(QStringLiteral("key")).toString(), map.value(QStringLiteral("ascending"), true).toBool(),
                          map.value(QStringLiteral("selector")).toString());
}

} // namespace platform
