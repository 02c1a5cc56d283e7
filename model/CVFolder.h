#pragma once

#include "model/CVGroup.h"

#include <QDateTime>
#include <QList>

class CVItemGroup;
class CVLibraryManager;

// A folder of the user's folder tree, mirrored one to one by a directory: its directory is the parent's
// joined with its name (the root folder's is "Folders", the trash's "Trash" in the library folder), its
// items' files lie there and its subfolders are subdirectories. Renaming the folder renames the
// directory, naming a new folder creates it, moving the folder moves it, and every item below follows.
// Folders also hold plain and smart groups, and give the items put into them their tags.
//
// Names pass the file-name sanitiser and every directory is checked to lie inside the library folder
// before anything is created, renamed or moved. Main thread and main context.
//
// Folders and groups put into a folder take its tags and those of ancestors that tag their subfolders; the
// root folder mirrors its children into the library's top-level groups; folders moved into the trash lose the
// groups inside them. Emptying the trash keeps whatever could not be removed on disk (the item or folder
// stays in the trash, with a log line), so nothing the library holds is lost. A folder record
// (CVFolderRecords.cpp) moves the folder and brings its subfolders and items in.
class CVFolder : public CVGroup {
public:
    static inline const QString CVFolderParentDidChangeNotification = QStringLiteral("CVFolderParentDidChangeNotification");
    static inline const QString CVFolderNameWillChangeNotification = QStringLiteral("CVFolderNameWillChangeNotification");
    static inline const QString CVFolderSubfoldersDidChangeNotification = QStringLiteral("CVFolderSubfoldersDidChangeNotification");
    static inline const QString CVFolderOldParentKey = QStringLiteral("Old Parent");

    static inline const QString CVFolderErrorDomain = QStringLiteral("CVFolderErrorDomain");
    static constexpr int CVFolderRenameError = 10000;
    static constexpr int CVFolderCreateError = 10001;
    static constexpr int CVFolderMoveError = 10002;

    CVFolder();
    ~CVFolder() override;

    void awakeFromInsert() override;

    // The stored name in the file system's form.
    QString name() const override;
    // Renames the directory (or creates it for a new folder). A failure is presented once and leaves the
    // name and directory as they were; the name notification then carries the names swapped.
    void setName(const QString& name) override;
    // Key-value validation of "name": trims and sanitises the proposal; refuses a leading "." and a name
    // another entry of the parent's directory already has.
    bool validateName(QString* name, platform::Error* error = nullptr) const override;
    // Stores the name again in the file system's form (after a migration or a move of the library).
    void updateFilename();

    bool isLeaf() const override;
    QString childrenKeyPath() const override;
    bool canNestInFolder() const override;
    bool canCopyGroupLink() const override;
    QString defaultIconImageName() const override;
    QImage iconImage() const override;
    // True when the folder lies inside the trash folder.
    bool isTrashFolder() const override;
    // Its own items when it lies inside the trash, 0 otherwise.
    qsizetype countOfTrashItems() const override;
    // The number of allItems.
    qsizetype totalNumberOfItems() const override;

    bool isExpanded() const;
    void setIsExpanded(bool expanded);
    bool autoTagSubfolders() const;
    void setAutoTagSubfolders(bool autoTag);

    CVFolder* parent() const;
    // Posts CVFolderParentDidChangeNotification every time.
    void setParent(CVFolder* folder);
    QList<CVFolder*> folders() const;
    // Subfolders; adding gives the items below the folder's tags.
    virtual void addFoldersObject(CVFolder* folder);
    virtual void addFolders(const QList<CVFolder*>& folders);
    void removeFoldersObject(CVFolder* folder);
    QList<CVItemGroup*> groups() const;
    // Groups placed in the folder leave the library's top-level groups and give their items the
    // folder's tags.
    virtual void addGroupsObject(CVItemGroup* group);
    virtual void addGroups(const QList<CVItemGroup*>& groups);
    virtual void removeGroupsObject(CVItemGroup* group);
    virtual void removeGroups(const QList<CVItemGroup*>& groups);
    // The group base's change, then the added items get the folder's tags.
    void addItemsObject(CVItem* item) override;
    void addItems(const QList<CVItem*>& items) override;

    // The directory; empty when the folder has no parent.
    virtual QString absoluteFilename() const;
    // Whether a directory (no file) stands at absoluteFilename.
    bool folderExists() const;
    QDateTime dateCreated() const;
    QDateTime dateModified() const;

    // Subfolders and groups by name in file-name order.
    QList<CVGroup*> orderedChildren() const;
    // Whether folder is the parent or an ancestor.
    bool isDescendantOfFolder(const CVFolder* folder) const;
    CVItem* itemWithFilename(const QString& filename) const;
    // The first subfolder whose name equals name exactly.
    CVFolder* folderWithName(const QString& name) const;
    // The folder at or below this one for a directory path, comparing whole components; null for a path
    // outside this folder's directory.
    CVFolder* folderWithPath(const QString& path) const;
    // The direct subfolders, then each one's own subfolders in turn.
    QList<CVFolder*> allSubfolders() const;
    // The items of the folder and of every subfolder, without duplicates.
    QList<CVItem*> allItemsInFolders() const;
    // Those and the items of the groups in the folder and its subfolders, without duplicates.
    QList<CVItem*> allItemsInGroups() const;
    QList<CVItem*> allItems() const;
    // The groups of the folder and of every subfolder.
    QList<CVItemGroup*> allGroups() const;

    // Moves the folder and its directory under destination (a unique name in the trash). False, with the
    // error presented once, when the directory cannot move; then nothing changes.
    bool moveToFolder(CVFolder* destination);

    // -- Records. A pulled record moves the folder under its parent (or, for a folder new to the library,
    //    names it there), brings in its subfolders with their directories and places its items' files;
    //    library import sets the parent first (the root folder when the record's is unknown), then the
    //    rest, so the name makes the directory under it.
    bool updateFromSyncRecord(const QVariantMap& record, platform::Error* error = nullptr) override;
    // The general checks, and a name that is one plain component.
    bool validateSyncRecord(const QVariantMap& record, platform::Error* error = nullptr) const override;
    void setValuesFromPropertyListRepresentation(const QVariantMap& record) override;
    // Moves every item of the folder into it and writes the payloads they keep.
    void updateItemsSyncData();
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;
    CVLibraryManager& manager() const;
    // The library's root object in the folder's context, or null.
    CVLibrary* libraryObject() const;
    // Adds to "folders" or "groups" as a set mutation, without anything else.
    void addFolderObjects(const QList<CVFolder*>& folders);
    void addGroupObjects(const QList<CVItemGroup*>& groups);
    void removeGroupObjects(const QList<CVItemGroup*>& groups);
    // Gives items the folder's tags and those of ancestors that tag their subfolders.
    void autoTagItems(const QList<CVItem*>& items);
    void clearUndoStackIfRecording();

private:
    bool moveFromDirectory(const QString& source, const QString& target);
    bool validateNameValue(QVariant& value, platform::Error* error);
    void postNameDidChange(const QString& newName, const QString& oldName);
};
