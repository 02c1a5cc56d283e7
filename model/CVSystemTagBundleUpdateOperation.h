#pragma once

#include "model/CVLibraryOperation.h"

// The background check of a system tag bundle: which of the given groups belong in a bundle of tagType
// by its rule, judged in the operation's own context after a save. The matched and failed group IDs go
// to the main thread, where the bundle of bundleID takes the matched ones and lets the others go. A
// cancelled operation applies nothing.
class CVSystemTagBundleUpdateOperation : public CVLibraryOperation {
public:
    CVSystemTagBundleUpdateOperation(const QList<platform::ManagedObjectID>& groupIDs, int tagType,
                                     const platform::ManagedObjectID& bundleID);

    static std::shared_ptr<CVSystemTagBundleUpdateOperation> operationWithGroupIDs(
        const QList<platform::ManagedObjectID>& groupIDs, int tagType, const platform::ManagedObjectID& bundleID);

    const QList<platform::ManagedObjectID>& groupIDs() const { return m_groupIDs; }
    int tagType() const { return m_tagType; }

    void main() override;
    QString operationClassName() const override;

private:
    QList<platform::ManagedObjectID> m_groupIDs;
    int m_tagType;
    platform::ManagedObjectID m_bundleID;
};
