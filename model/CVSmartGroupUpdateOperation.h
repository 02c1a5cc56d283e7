#pragma once

#include "model/CVLibraryOperation.h"

// The evaluation of a smart group over candidate items, in the operation's own context: the candidates
// in the group's scope (its groupPredicate, asked of the group object of this context) are matched, the
// others fail; the result goes to the main thread. Until the rule model lands this stand-in judges the
// scope alone (every rule is taken as met). A cancelled evaluation does not call back.
class CVSmartGroupUpdateOperation : public CVLibraryOperation {
public:
    CVSmartGroupUpdateOperation(const platform::ManagedObjectID& groupID, const QList<platform::ManagedObjectID>& itemIDs);
    static std::shared_ptr<CVSmartGroupUpdateOperation> operationForSmartGroup(const platform::ManagedObjectID& groupID,
                                                                               const QList<platform::ManagedObjectID>& itemIDs);

    void main() override;
    QString operationClassName() const override;

private:
    platform::ManagedObjectID m_groupID;
    QList<platform::ManagedObjectID> m_itemIDs;
};
