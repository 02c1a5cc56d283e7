/*
 * Sorts a list of group IDs into those that satisfy a bundle's rule and those that do not, away
 * from the main thread. main() fetches the groups in the operation's own context, judges them with
 * CVSystemTagBundle::groupMatchesRule and hands over object IDs alone, since managed objects are
 * tied to their context. The closure it passes along looks the bundle and the groups up again in
 * the main context and lets the bundle apply the verdicts. An early return on cancellation, a
 * failed fetch or an exception hands over nothing.
 */
#include "model/CVSystemTagBundleUpdateOperation.h"

#include "model/CVGroup.h"
#include "model/CVLibrary.h"
#include "model/CVRootFolder.h"
#include "model/CVSystemTagBundle.h"
#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "util/LogLine.h"

#include <QSet>

namespace {
const QString MatchedKey = QStringLiteral("matchedGroupIDs");
const QString FailedKey = QStringLiteral("failedGroupIDs");
} // namespace

CVSystemTagBundleUpdateOperation::CVSystemTagBundleUpdateOperation(const QList<platform::ManagedObjectID>& groupIDs, int tagType,
                                                                   const platform::ManagedObjectID& bundleID)
    : m_groupIDs(groupIDs)
    , m_tagType(tagType)
    , m_bundleID(bundleID)
{
}

std::shared_ptr<CVSystemTagBundleUpdateOperation> CVSystemTagBundleUpdateOperation::operationWithGroupIDs(
    const QList<platform::ManagedObjectID>& groupIDs, int tagType, const platform::ManagedObjectID& bundleID)
{
    return std::make_shared<CVSystemTagBundleUpdateOperation>(groupIDs, tagType, bundleID);
}

QString CVSystemTagBundleUpdateOperation::operationClassName() const
{
    return QStringLiteral("CVSystemTagBundleUpdateOperation");
}

void CVSystemTagBundleUpdateOperation::main()
{
    if (isCancelled() || m_groupIDs.isEmpty())
        return;
    QList<platform::ManagedObjectID> matched;
    QList<platform::ManagedObjectID> failed;
    try {
        platform::ManagedObjectContext* context = managedObjectContext();
        CVLibrary* library = threadedLibrary();
        if (!context || !library)
            return;
        // Taken from the operation's own library object, because the rule compares this pointer
        // with the parents of groups fetched in the same context.
        const CVGroup* rootFolder = library->rootFolder();
        QVariantList wanted;
        for (const platform::ManagedObjectID& id : std::as_const(m_groupIDs))
            wanted << QVariant::fromValue(id);
        platform::FetchRequest request(QStringLiteral("Group"),
                                       platform::Predicate::predicateWithFormat(QStringLiteral("self IN %@"), {QVariant(wanted)}));
        // Loads the values with the fetch itself; otherwise the rule could cause a separate trip
        // to the store for each group it reads.
        request.setReturnsObjectsAsFaults(false);
        platform::Error error;
        const QList<platform::ManagedObject*> groups = context->executeFetchRequest(request, &error);
        // Going on after a failed fetch would leave kept empty and put every ID into failed, which
        // would strip the bundle of valid members.
        if (membershipFetchFailed(error, QStringLiteral("Error running groups fetch in CVSystemTagBundleUpdateOperation: %@")))
            return;
        QSet<platform::ManagedObjectID> kept;
        for (platform::ManagedObject* object : groups)
            if (auto* group = dynamic_cast<CVGroup*>(object); group && CVSystemTagBundle::groupMatchesRule(m_tagType, group, rootFolder))
                kept.insert(group->objectID());
        // Walks the given IDs and not the fetched objects, so a group that has vanished since the
        // save counts as failed. Of three IDs, with two fetched and one matching, one ends up in
        // matched and two in failed.
        for (const platform::ManagedObjectID& id : std::as_const(m_groupIDs))
            (kept.contains(id) ? matched : failed) << id;
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString(QStringLiteral("Ignoring exception: %@"), QString::fromUtf8(exception.what())));
        return;
    }
    // Asked again because the bundle may have cancelled its queue while the fetch and the judging
    // ran.
    if (isCancelled())
        return;
    // Copied to a local so that the closure captures the ID by value and does not depend on the
    // operation still existing when it runs.
    const platform::ManagedObjectID bundleID = m_bundleID;
    handOverObjectIDs({{MatchedKey, matched}, {FailedKey, failed}}, [bundleID](const ObjectIDSets& sets) {
        // The bundle may have gone since the check was queued; the verdicts are then dropped.
        auto* bundle = liveMainContextObjectWithID<CVSystemTagBundle>(bundleID);
        if (!bundle)
            return;
        bundle->bundleUpdateOperationDidMatchGroups(liveMainContextObjectsWithIDs<CVGroup>(sets.value(MatchedKey)),
                                                    liveMainContextObjectsWithIDs<CVGroup>(sets.value(FailedKey)));
    });
}
