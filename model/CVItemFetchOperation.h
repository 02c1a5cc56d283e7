#pragma once

#include "model/CVLibraryOperation.h"

#include <QStringList>
#include <QVariantList>

// The background check of a computed group: which of the given items satisfy the group's condition. It
// fetches the items in its own context with the condition ("self IN %@ AND (<condition>)"), keeps those
// that lie in the library group (items in the trash belong to no computed group), and hands the found
// and failed item IDs to the main thread in slices, where the group of groupID applies them. A cancelled
// operation (a library closing or switching) applies nothing.
class CVItemFetchOperation : public CVLibraryOperation {
public:
    // A predicate format and its arguments, parsed on the operation's thread.
    CVItemFetchOperation(const QString& predicateFormat, const QVariantList& arguments,
                         const QList<platform::ManagedObjectID>& itemIDsToCheck, const platform::ManagedObjectID& groupID);

    void setRelationshipKeyPathsForPrefetching(const QStringList& keyPaths) { m_prefetch = keyPaths; }
    const QList<platform::ManagedObjectID>& itemIDsToCheck() const { return m_itemIDsToCheck; }
    const platform::ManagedObjectID& groupID() const { return m_groupID; }

    void main() override;
    QString operationClassName() const override;

    static inline const QString FoundItemIDsKey = QStringLiteral("foundItemIDs");
    static inline const QString FailedItemIDsKey = QStringLiteral("failedItemIDs");
    // The most items one hand-over to the main thread applies: a slice of 200 takes a millisecond or two
    // there, so even every computed group handing over at once leaves the main thread free well within
    // a frame or two, and the hand-overs of a large check stay few.
    static constexpr qsizetype ResultSliceSize = 200;

private:
    QString m_predicateFormat;
    QVariantList m_arguments;
    QList<platform::ManagedObjectID> m_itemIDsToCheck;
    platform::ManagedObjectID m_groupID;
    QStringList m_prefetch;
};
