#pragma once

#include "model/CVLibraryObject.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace platform {
class Error;
}

class CVGroup;
class CVItem;
class CVItemTypeGroup;
class CVLabel;
class CVLibraryGroup;
class CVLibraryManager;
class CVRatingGroup;
class CVRecentImportsGroup;
class CVRootFolder;
class CVSystemTagBundle;
class CVTagBundle;
class CVTag;
class CVTrashFolder;
class CVUntaggedGroup;

// The single root object of a library store (entity "Library"). Inserting it builds everything a new
// library holds: the library group, the recent imports group, the seven item-type groups, the trash and
// root folders, the six rating groups, the untagged group, the seven system tag bundles and the welcome
// note. At every load checkSystemGroups repairs the system objects and the top-level group list. The
// library also finds items and groups by identifier, link identifier and path, recomputes every computed
// group at once and deletes an empty new note.
//
// Main thread and main context only; a background operation reads its own copy of the root object.
//
// The welcome note is an RTFD package in the resources (":/notes/Welcome to Corvale.cvnote"), read with
// RtfdPackage and written into the Notes folder with it; when anything already stands there the library goes
// without a note. checkSystemGroups: duplicates of a system group are deleted (the remembered one stays),
// missing system groups, item-type groups, rating groups and system tag bundles are made again (a re-created
// item-type group starts with the library group's items of its type), groups and folders that nest in folders
// are put in the root folder and everything in the root folder is a top-level group. The remembered system
// groups are in-memory references that fall back to a fetch. updateGroups asks every computed group to check
// the library group's and the trash's items again. itemWithLibraryFilename compares the stored file name and
// library path for equality. Import groups are named by whole local calendar days ("today at", "yesterday
// at", "on ... at"); the recent imports keep at most maxImports (10 by default).
class CVLibrary : public CVLibraryObject {
public:
    static inline const QString CVSelectedGroupsMetadataKey = QStringLiteral("Selected Groups");
    static inline const QString CVSelectedItemsMetadataKey = QStringLiteral("Selected Items");

    // Posted at once on the default centre with the library as object.
    static inline const QString CVLibraryGroupsDidChangeNotification = QStringLiteral("CVLibraryGroupsDidChangeNotification");
    static inline const QString CVLibraryTagBundlesDidChangeNotification = QStringLiteral("CVLibraryTagBundlesDidChangeNotification");
    // userInfo: the labels passed in, under ManagedObjectContext::InsertedObjectsKey or DeletedObjectsKey.
    static inline const QString CVLibraryLabelsDidChangeNotification = QStringLiteral("CVLibraryLabelsDidChangeNotification");
    static inline const QString CVLibraryFavoritesDidChangeNotification = QStringLiteral("CVLibraryFavoritesDidChangeNotification");

    // The resource key of the welcome note's file name and the note file extension.
    static inline const QString CVWelcomeNoteResourceKey = QStringLiteral("Welcome to Corvale.cvnote");
    static inline const QString CVNoteFileExtension = QStringLiteral("cvnote");

    CVLibrary();
    ~CVLibrary() override;

    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;
    // Applies a pulled record, then brings every folder the record's groups name that is not at the top
    // of the folder tree back under the root folder, with its directory made again when it is missing.
    bool updateFromSyncRecord(const QVariantMap& record, platform::Error* error = nullptr) override;

    // Builds a new library (see the class comment).
    void awakeFromInsert() override;
    void didTurnIntoFault() override;

    // The root object of context: the open library's when context is its main context, else the first
    // "Library" object fetched there; null when there is none.
    static CVLibrary* libraryInContext(platform::ManagedObjectContext* context);

    // The open library's display name (from the library manager).
    QString name() const;

    // -- Relationships.
    // The top-level entries of the groups source list (the root folder is not among them).
    QList<CVGroup*> groups() const;
    QList<CVTagBundle*> tagBundles() const;
    QList<CVTag*> tags() const;
    QList<CVLabel*> labels() const;
    QList<platform::ManagedObject*> favorites() const;

    // Each changes the set inside set-mutation notices and then posts its notification: groups, tag bundles
    // and favorites after every call (also when nothing changed); labels only when the argument is not
    // empty, with the labels passed in.
    void addGroupsObject(CVGroup* group);
    void removeGroupsObject(CVGroup* group);
    void addGroups(const QList<CVGroup*>& groups);
    void removeGroups(const QList<CVGroup*>& groups);
    void addTagBundlesObject(CVTagBundle* bundle);
    void removeTagBundlesObject(CVTagBundle* bundle);
    void addTagBundles(const QList<CVTagBundle*>& bundles);
    void removeTagBundles(const QList<CVTagBundle*>& bundles);
    void addLabelsObject(CVLabel* label);
    void removeLabelsObject(CVLabel* label);
    void addLabels(const QList<CVLabel*>& labels);
    void removeLabels(const QList<CVLabel*>& labels);
    void addFavoritesObject(platform::ManagedObject* favorite);
    void removeFavoritesObject(platform::ManagedObject* favorite);
    void addFavorites(const QList<platform::ManagedObject*>& favorites);
    void removeFavorites(const QList<platform::ManagedObject*>& favorites);
    void addGroupsObjectWithoutNotification(CVGroup* group);

    // -- System groups. Each remembers the group it found; when none is remembered (or the remembered one
    //    was deleted) the first group of the kind is fetched and remembered; null when none exists.
    CVLibraryGroup* libraryGroup() const;
    CVRecentImportsGroup* recentImportsGroup() const;
    CVTrashFolder* trashFolder() const;
    CVRootFolder* rootFolder() const;
    CVUntaggedGroup* untaggedGroup() const;
    // The six rating groups, remembered the same way.
    QList<CVRatingGroup*> ratingGroups() const;
    // The item-type groups, fetched on every call.
    CVItemTypeGroup* notesGroup() const;
    CVItemTypeGroup* documentsGroup() const;
    CVItemTypeGroup* imagesGroup() const;
    CVItemTypeGroup* soundsGroup() const;
    CVItemTypeGroup* moviesGroup() const;
    CVItemTypeGroup* bookmarksGroup() const;
    CVItemTypeGroup* webPagesGroup() const;
    CVItemTypeGroup* standardSmartGroupWithItemType(int itemType) const;
    CVGroup* groupWithGroupType(int groupType) const;

    // -- System tag bundles.
    CVSystemTagBundle* unfiledTagsSystemTagBundle() const;
    CVSystemTagBundle* librarySystemTagBundle() const;
    CVSystemTagBundle* importsSystemTagBundle() const;
    CVSystemTagBundle* kindSystemTagBundle() const;
    CVSystemTagBundle* groupsSystemTagBundle() const;
    CVSystemTagBundle* labelsSystemTagBundle() const;
    CVSystemTagBundle* ratingsSystemTagBundle() const;
    // The first bundle of the type; any others of that type are deleted. Null when there is none.
    CVSystemTagBundle* systemTagBundleOfType(int systemTagType) const;
    // Creates the missing system tag bundles and adds every one to tagBundles.
    void checkSystemTagBundles();

    // -- Lookups (fetch failures answer null).
    CVItem* itemWithIdentifier(const QString& identifier) const;
    CVItem* itemWithLinkIdentifier(const QString& linkIdentifier) const;
    CVGroup* groupWithLinkIdentifier(const QString& linkIdentifier) const;
    // The item stored under the absolute path that lies in the library group or in the trash.
    CVItem* itemWithFilename(const QString& path) const;
    // The item whose library file is at path (a path inside the library folder): an item of the trash
    // when the path lies in the trash folder, else of the library group. Names are compared for
    // equality, never as patterns.
    CVItem* itemWithLibraryFilename(const QString& path) const;

    // -- Maintenance.
    // Repairs the system objects and the top-level group list of an existing store; called at every load.
    void checkSystemGroups();
    // Deletes every object of group's entity (sub-entities included) except group, which first takes over
    // what each of them holds (items, subfolders and groups, import groups).
    void ensureOnlyOneSystemGroup(CVGroup* group);
    // Asks every computed group to check the items of the library group and of the trash again, and
    // every system tag bundle to recompute its members.
    void updateGroups();
    // Removes a new note closed without content from every group and its folder, removes its file and
    // deletes it; nothing for a note already deleted.
    void deleteEmptyNote(CVItem* note);

    // The selection when the library was last viewed, kept in "Last Viewed Items" in the library's support
    // folder rather than the store, so selecting never dirties the store. Only objects already registered in
    // the library's context are answered, in the stored order; whatever cannot be resolved is left out.
    QList<platform::ManagedObject*> selectedGroups() const;
    QList<platform::ManagedObject*> selectedItems() const;
    // Stores the objects' URIs under their key, keeping the other key; an empty list stores an empty array.
    void setSelectedGroups(const QList<platform::ManagedObject*>& groups);
    void setSelectedItems(const QList<platform::ManagedObject*>& items);

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    // The manager of the library this root object belongs to.
    CVLibraryManager& manager() const;
    QList<platform::ManagedObject*> selectedObjects(const QString& key) const;
    void setSelectedObjects(const QList<platform::ManagedObject*>& objects, const QString& key, const QString& failureTemplate);
    // The library group's items, then the items of the trash and its subfolders.
    QList<CVItem*> itemsToCheck() const;
    // Copies the welcome note's package into the Notes folder; answers the file name, empty on failure.
    QString copyWelcomeNote() const;
    void attachGroup(CVGroup* group);
    void insertWelcomeNote();
    template <class T>
    T* rememberedGroup(T*& remembered, int groupType, const QString& key) const;
    QList<platform::ManagedObject*> fetch(const QString& entityName, const QString& format = QString(),
                                         const QVariantList& arguments = {}) const;
    // Changes the members under key by the objects given and, with a notification name, posts it.
    void changeMembers(const QString& key, const QList<platform::ManagedObject*>& objects, bool adding,
                       const QString& notification = QString());

    mutable CVLibraryGroup* m_libraryGroup = nullptr;
    mutable CVRecentImportsGroup* m_recentImportsGroup = nullptr;
    mutable CVTrashFolder* m_trashFolder = nullptr;
    mutable CVRootFolder* m_rootFolder = nullptr;
    mutable CVUntaggedGroup* m_untaggedGroup = nullptr;
    mutable QList<CVRatingGroup*> m_ratingGroups;
};
