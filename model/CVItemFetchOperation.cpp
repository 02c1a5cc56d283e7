/*
 * Checks a list of items against a group's condition in the operation's own context and sends the
 * outcome to the main thread. One fetch limited to the given IDs splits them into found and
 * failed; slices of both are then handed over, and each slice looks up the group and the items
 * again in the main context before applying them. Only object IDs cross between the threads, since
 * managed objects belong to their own context. A fetch that fails or throws hands over nothing,
 * and cancelling between slices does not take back those already handed over.
 */
#include "model/CVItemFetchOperation.h"

#include "model/CVComputedItemGroup.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "platform/core/Format.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "util/LogLine.h"

#include <QSet>

#include <algorithm>

CVItemFetchOperation::CVItemFetchOperation(const QString& predicateFormat, const QVariantList& arguments,
                                           const QList<platform::ManagedObjectID>& itemIDsToCheck,
                                           const platform::ManagedObjectID& groupID)
    : m_predicateFormat(predicateFormat)
    , m_arguments(arguments)
    , m_itemIDsToCheck(itemIDsToCheck)
    , m_groupID(groupID)
{
}

QString CVItemFetchOperation::operationClassName() const
{
    return QStringLiteral("CVItemFetchOperation");
}

void CVItemFetchOperation::main()
{
    if (isCancelled() || m_itemIDsToCheck.isEmpty())
        return;
    QList<platform::ManagedObjectID> found;
    QList<platform::ManagedObjectID> failed;
    try {
        platform::ManagedObjectContext* context = managedObjectContext();
        CVLibrary* library = threadedLibrary();
        if (!context || !library)
            return;
        const CVLibraryGroup* libraryGroup = library->libraryGroup();
        QVariantList wanted;
        wanted.reserve(m_itemIDsToCheck.size());
        for (const platform::ManagedObjectID& id : std::as_const(m_itemIDsToCheck))
            wanted << QVariant::fromValue(id);
        // The ID list is wrapped as one argument so that it fills the first %@ as a whole; the
        // condition's own arguments follow in order. The parentheses around the condition matter:
        // without them "a OR b" would read as "(self IN ids AND a) OR b" and match items outside
        // the list.
        QVariantList arguments{QVariant(wanted)};
        arguments += m_arguments;
        platform::FetchRequest request(QStringLiteral("Item"),
                                       platform::Predicate::predicateWithFormat(
                                           QStringLiteral("self IN %@ AND (") + m_predicateFormat + QLatin1Char(')'), arguments));
        // The loop below reads the groups of each fetched item, so items and groups are loaded
        // with this fetch instead of one by one.
        request.setReturnsObjectsAsFaults(false);
        request.setRelationshipKeyPathsForPrefetching(m_prefetch + QStringList{QStringLiteral("groups")});
        platform::Error error;
        const QList<platform::ManagedObject*> items = context->executeFetchRequest(request, &error);
        // A failed fetch must not pass for an empty result, or every checked item would count as
        // failed and be taken out of the group.
        if (membershipFetchFailed(error, operationClassName() + QStringLiteral(" Unable to fetch items: %@")))
            return;
        if (isCancelled())
            return;
        QSet<platform::ManagedObjectID> kept;
        for (platform::ManagedObject* object : items) {
            auto* item = dynamic_cast<CVItem*>(object);
            if (!item || !libraryGroup)
                continue;
            for (CVItemGroup* group : item->groups())
                if (group == libraryGroup) {
                    kept.insert(item->objectID());
                    break;
                }
        }
        // Walks the requested IDs, not the fetched items, so an item that no longer exists or did
        // not match still lands in failed.
        for (const platform::ManagedObjectID& id : std::as_const(m_itemIDsToCheck))
            (kept.contains(id) ? found : failed) << id;
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString(QStringLiteral("Ignoring exception: %@"), QString::fromUtf8(exception.what())));
        return;
    }
    // The result reaches the main thread in slices, each applied in one short call, so the group's
    // changes and everything they notify never hold the main thread long, however many items changed.
    // A cancelled operation stops between slices.
    const platform::ManagedObjectID groupID = m_groupID;
    // Captures the group's ID by value and nothing of the operation, so the call does not depend
    // on the operation's members.
    const auto apply = [groupID](const ObjectIDSets& sets) {
        // Closed meanwhile, or the group gone: nothing reaches the library.
        auto* group = liveMainContextObjectWithID<CVComputedItemGroup>(groupID);
        if (!group)
            return;
        const QList<CVItem*> matched = liveMainContextObjectsWithIDs<CVItem>(sets.value(FoundItemIDsKey));
        const QList<CVItem*> unmatched = liveMainContextObjectsWithIDs<CVItem>(sets.value(FailedItemIDsKey));
        group->applyUpdate(matched, unmatched);
    };
    qsizetype foundAt = 0;
    qsizetype failedAt = 0;
    do {
        if (isCancelled())
            return;
        // Found IDs fill a slice first and failed ones take the room left. With 250 found and 300
        // failed the slices are 200 and 0, then 50 and 150, then 0 and 150.
        const qsizetype foundCount = std::min(found.size() - foundAt, ResultSliceSize);
        const qsizetype failedCount = std::min(failed.size() - failedAt, ResultSliceSize - foundCount);
        const ObjectIDSets slice{{FoundItemIDsKey, found.mid(foundAt, foundCount)},
                                 {FailedItemIDsKey, failed.mid(failedAt, failedCount)}};
        foundAt += foundCount;
        failedAt += failedCount;
        if (!handOverObjectIDs(slice, apply))
            return;
    } while (foundAt < found.size() || failedAt < failed.size());
}
