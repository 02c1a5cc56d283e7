#pragma once

#include "exchange/CVCopyLinkedFilesOperationDelegate.h"
#include "model/CVLibraryOperation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CVItem;

// Brings linked items into the library: each item's link file is replaced by a copy of the file it leads
// to, so the item becomes an ordinary file of the library; with removeOriginals the originals then go to
// the trash. Items are taken in order; a cancel stops before the next item, and the items not reached
// stay linked.
//
// An item's file is never missing: the copy is written under a hidden name beside the link first, the
// link is moved aside (".<name>.cvtmpfile") only once the copy is complete, the copy takes the link's
// name, and the link is removed only after that. Any failure on the way puts the link back and reports
// the item. Originals go to the trash only after every copy is in place and the library has been saved
// with the items pointing at their copies; an original another failed item still links to stays.
//
// The copy's hidden name is ".<uuid>.<name>.partial". After the copy takes the link's name the main-context
// item re-reads its path and icon (a hand-over not abandoned on a cancel, since the file has changed).
// Originals are never trashed after a cancel, and never one inside the library folder.
class CVCopyLinkedFilesOperation : public CVLibraryOperation {
public:
    static inline const QString CVCopyLinkedFilesErrorDomain = QStringLiteral("CVCopyLinkedFiles");
    // An unexpected failure (an exception) while copying.
    static constexpr qint64 CopyExceptionError = 10001;
    // The item's linked file cannot be reached or copied.
    static constexpr qint64 CopyFailedError = 10002;

    // Made on the main thread with the items' object IDs; the delegate is not owned and must outlive
    // the operation's calls (the shared sheet does).
    static std::shared_ptr<CVCopyLinkedFilesOperation>
    copyLinkedFilesOperationWithItemIDs(const QList<platform::ManagedObjectID>& itemIDs,
                                        CVCopyLinkedFilesOperationDelegate* delegate);

    CVCopyLinkedFilesOperation(const QList<platform::ManagedObjectID>& itemIDs,
                               CVCopyLinkedFilesOperationDelegate* delegate);

    QList<platform::ManagedObjectID> itemIDs() const { return m_itemIDs; }
    void setItemIDs(const QList<platform::ManagedObjectID>& itemIDs) { m_itemIDs = itemIDs; }
    bool removeOriginals() const { return m_removeOriginals; }
    void setRemoveOriginals(bool flag) { m_removeOriginals = flag; }
    CVCopyLinkedFilesOperationDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVCopyLinkedFilesOperationDelegate* delegate) { m_delegate = delegate; }

    // After the run: the originals moved to the trash, and the names of the items that stayed linked
    // because their copy failed.
    QStringList trashedOriginals() const { return m_trashedOriginals; }
    QStringList failedItemNames() const { return m_failedItemNames; }

    void main() override;
    QString operationClassName() const override;

    // The hidden name the link file waits under while its copy takes its place.
    static QString temporaryNameForLinkFile(const QString& linkPath);

private:
    void performCopy();
    // Copies one item's target over its link; false (with error) when the item keeps its link.
    bool copyItem(CVItem* item, QString* original, platform::Error* error);
    bool saveMainContextAndTrash(const QStringList& originals);
    void informDelegateDidEncounterError(const platform::Error& error, const QString& itemName);
    // Runs call with the delegate on the main thread and waits for it.
    void tellDelegate(const std::function<void(CVCopyLinkedFilesOperationDelegate&)>& call);

    QList<platform::ManagedObjectID> m_itemIDs;
    bool m_removeOriginals = false;
    CVCopyLinkedFilesOperationDelegate* m_delegate = nullptr;
    QStringList m_trashedOriginals;
    QStringList m_failedItemNames;
};
