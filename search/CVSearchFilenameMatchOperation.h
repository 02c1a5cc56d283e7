#pragma once

#include "model/CVLibraryOperation.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CVItem;

namespace platform {
class ManagedObjectContext;
}

// The file-content leg's step from files to items: the items whose full paths are the given paths,
// found through the store's recorded paths in one query per batch, so no file is looked at and no item
// is read that is not among them. The found items that pass the group predicate (all of them when there
// is none) are handed to the delegate on the main thread, as objects of the main context; nothing is
// handed over once the operation is cancelled.
class CVSearchFilenameMatchOperation : public CVLibraryOperation {
public:
    using Delegate = std::function<void(CVSearchFilenameMatchOperation& operation, const QSet<CVItem*>& items)>;

    static std::shared_ptr<CVSearchFilenameMatchOperation> matchOperationWithFilenames(
        const QSet<QString>& filenames, std::function<bool(CVItem*)> groupPredicate, Delegate delegate,
        const QString& contextInfo);

    const QSet<QString>& filenames() const { return m_filenames; }
    const std::function<bool(CVItem*)>& groupPredicate() const { return m_groupPredicate; }
    // Whatever the caller gave to tell its batches apart.
    const QString& contextInfo() const { return m_contextInfo; }

    // The IDs of the items whose recorded full paths are among paths; any thread, in context.
    static QList<platform::ManagedObjectID> itemIDsWithFilenames(platform::ManagedObjectContext* context,
                                                                 const QStringList& paths);

    void main() override;
    QString operationClassName() const override { return QStringLiteral("CVSearchFilenameMatchOperation"); }

private:
    QSet<QString> m_filenames;
    std::function<bool(CVItem*)> m_groupPredicate;
    Delegate m_delegate;
    QString m_contextInfo;
};
