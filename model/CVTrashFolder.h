#pragma once

#include "model/CVFolder.h"

// The library's trash ("Trash" in the library folder). Its fixed identifier is stored again whenever it is
// fetched. Folders moved into it lose the groups placed in them; emptying it deletes the files,
// directories and objects inside for good.
class CVTrashFolder : public CVFolder {
public:
    static inline const QString CVTrashFolderWillEmptyNotification = QStringLiteral("CVTrashFolderWillEmptyNotification");

    CVTrashFolder();
    ~CVTrashFolder() override;

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;

    int groupOrder() const override;
    bool canEditName() const override;
    bool canEditIconImage() const override;
    bool canRemove() const override;
    bool canNestInFolder() const override;
    bool canCopyGroupLink() const override;
    bool canDragGroup() const override;
    bool canAcceptNewItems() const override;
    bool isTrashFolder() const override;
    // Every member lies in the trash.
    qsizetype countOfTrashItems() const override;

    // Always the localized "Trash".
    QString name() const override;
    QString absoluteFilename() const override;
    // "TrashFull" while items or folders lie in it, "TrashEmpty" otherwise.
    QImage iconImage() const override;

    void addFoldersObject(CVFolder* folder) override;
    void addFolders(const QList<CVFolder*>& folders) override;

    // Deletes the files of the items directly inside, then the items, then each subfolder's directory
    // with its folder and everything below. Nothing the library holds is lost: an item whose file (or a
    // folder whose directory) could not be removed stays in the trash, with a log line, and the rest goes
    // on. Clears the undo stack. Answers the number of files and directories that stayed.
    int empty();

private:
    void deleteGroupsInside(const QList<CVFolder*>& folders);
    // Removes path when it lies below the trash directory; false, with a log line, when it cannot.
    bool removeInsideTrash(const QString& path, const QString& failureTemplate);

};
