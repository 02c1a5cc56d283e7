/*
 * Acts as the root object of a library store: it creates the standard groups and tag bundles,
 * looks up items and groups, repairs a store whose system groups are lost or doubled, and saves
 * the selection in a property list file. Predicate lookups go through fetch, while the groups in
 * frequent use are remembered in members that are tested before reuse and dropped when the object
 * becomes a fault. Changes to the relationships go through changeMembers. Some getters write as
 * they read: they refill remembered members or delete surplus tag bundles.
 */
#include "model/CVLibrary.h"

#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRatingGroup.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVImportGroup.h"
#include "model/CVRootFolder.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVTag.h"
#include "model/CVTagBundle.h"
#include "model/CVTrashFolder.h"
#include "model/CVUntaggedGroup.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileWrapper.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/RelationshipDescription.h"
#include "platform/text/RtfdPackage.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <mutex>

// The welcome note travels inside the static library; its resources must be brought in by name, at
// global scope where the resource's initialiser is declared.
static void initNoteResources()
{
    // The registration runs once per process, whichever thread comes first and however many
    // libraries are created.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(notes); });
}

namespace {
const QString GroupsKey = QStringLiteral("groups");
const QString TagBundlesKey = QStringLiteral("tagBundles");
const QString TagsKey = QStringLiteral("tags");
const QString LabelsKey = QStringLiteral("labels");
const QString FavoritesKey = QStringLiteral("favorites");
const QString NoteResourceFolder = QStringLiteral(":/notes/");

// Null entries are kept in the converted list; changeMembers is the one that drops them.
template <class T>
QList<platform::ManagedObject*> managedList(const QList<T*>& objects)
{
    return QList<platform::ManagedObject*>(objects.begin(), objects.end());
}

// Nulls and objects of another class are left out silently, so the result can be shorter than the
// input. The order of the rest is kept.
template <class T>
QList<T*> castList(const QList<platform::ManagedObject*>& objects)
{
    QList<T*> result;
    result.reserve(objects.size());
    for (platform::ManagedObject* object : objects)
        if (auto* cast = dynamic_cast<T*>(object))
            result.append(cast);
    return result;
}

QVariantList variantList(const QList<platform::ManagedObject*>& objects)
{
    QVariantList result;
    result.reserve(objects.size());
    for (platform::ManagedObject* object : objects)
        result.append(platform::fromObject(object));
    return result;
}

// Tells whether a remembered pointer may be handed out again. The object itself is read for this,
// so the pointer must still refer to an existing object, deleted from the store or not.
bool isLive(const platform::ManagedObject* object)
{
    return object && !object->isDeleted() && object->managedObjectContext();
}
} // namespace

CVLibrary::CVLibrary() = default;
CVLibrary::~CVLibrary() = default;

QString CVLibrary::defaultIdentifier() const
{
    return CVLibraryIdentifier;
}

bool CVLibrary::canDeleteForSync() const
{
    return false;
}

void CVLibrary::didTurnIntoFault()
{
    // The remembered pointers go before the base class runs, so the next getter looks its group up
    // again instead of returning one from before the fault.
    m_libraryGroup = nullptr;
    m_recentImportsGroup = nullptr;
    m_trashFolder = nullptr;
    m_rootFolder = nullptr;
    m_untaggedGroup = nullptr;
    m_ratingGroups.clear();
    CVLibraryObject::didTurnIntoFault();
}

CVLibraryManager& CVLibrary::manager() const
{
    return CVLibraryManager::managerForContext(managedObjectContext());
}

// -- Building a new library

void CVLibrary::awakeFromInsert()
{
    CVLibraryObject::awakeFromInsert();
    platform::ManagedObjectContext* context = managedObjectContext();
    // Without a context nothing can be inserted, so the library gets none of its standard groups
    // here.
    if (!context)
        return;
    // Gives null when the new object is not a group. addGroupsObject passes nulls to
    // changeMembers, which drops them, so a failed insertion leaves out that one group and the
    // rest are still made.
    const auto insert = [context](const QString& entity) {
        return dynamic_cast<CVGroup*>(context->insertNewObjectForEntityForName(entity));
    };

    addGroupsObject(insert(QStringLiteral("LibraryGroup")));
    addGroupsObject(insert(QStringLiteral("RecentImportsGroup")));
    for (int itemType = CVMinItemType; itemType <= CVMaxItemType; ++itemType) {
        auto* group = dynamic_cast<CVItemTypeGroup*>(insert(QStringLiteral("ItemTypeGroup")));
        if (!group)
            continue;
        group->setItemType(itemType);
        addGroupsObject(group);
    }
    // The trash is the last group added to the top-level groups here. The root folder, the rating
    // groups and the untagged group below are only inserted, not added to that relationship by
    // this method.
    addGroupsObject(insert(QStringLiteral("TrashFolder")));
    if (CVGroup* root = insert(QStringLiteral("RootFolder")))
        root->setName(platform::localizedString(QStringLiteral("Folders")));

    // The rating groups are collected as they are made, so ratingGroups() can return them without
    // a fetch while they are live.
    m_ratingGroups.clear();
    for (int rating = 0; rating <= 5; ++rating) {
        auto* group = dynamic_cast<CVRatingGroup*>(insert(QStringLiteral("RatingGroup")));
        if (!group)
            continue;
        // The name repeats the star character as often as the rating says, so a rating of 3 gives
        // three stars.
        group->setRating(double(rating));
        // The rating-0 group shows "Unrated" without a stored name.
        if (rating > 0)
            group->setName(QString(rating, QChar(0x2605)));
        m_ratingGroups.append(group);
    }
    m_untaggedGroup = dynamic_cast<CVUntaggedGroup*>(insert(QStringLiteral("UntaggedGroup")));

    // The bundles must exist before the lines below can put the rating-0 group and the untagged
    // group into theirs. Only those two groups are added as tags here; the groups for ratings 1 to
    // 5 are not.
    checkSystemTagBundles();
    for (CVRatingGroup* group : m_ratingGroups)
        if (group->rating() == 0.0)
            if (CVSystemTagBundle* ratings = ratingsSystemTagBundle())
                ratings->addTagsObject(group);
    if (CVSystemTagBundle* unfiled = unfiledTagsSystemTagBundle(); unfiled && m_untaggedGroup)
        unfiled->addTagsObject(m_untaggedGroup);

    // Runs after the insertions above because it looks up the library group to put the note in.
    insertWelcomeNote();
}

QString CVLibrary::copyWelcomeNote() const
{
    // The result is the name of the note's file in the notes folder, or a null string as soon as
    // one step fails, which insertWelcomeNote takes as a sign to make no item.
    initNoteResources();
    const QString fileName = platform::localizedString(CVWelcomeNoteResourceKey);
    QString baseName = fileName;
    const QString suffix = QLatin1Char('.') + CVNoteFileExtension;
    // The localized name may come with or without the extension. Taking it off and adding it again
    // for the resource path makes both forms find the same package, while the destination uses the
    // name exactly as localized.
    if (baseName.endsWith(suffix))
        baseName.chop(suffix.size());
    const QString resourcePath = NoteResourceFolder + baseName + suffix;
    const QString notesFolder = manager().libraryFolderPathForType(CVNoteItemType);
    if (baseName.isEmpty() || notesFolder.isEmpty())
        return QString();
    // The existence test follows symbolic links and is false for a link whose target is gone, so
    // the link itself is tested as well.
    const QString destination = notesFolder + QLatin1Char('/') + fileName;
    // Like a copy, never over something that is already there.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        return QString();

    // The package's files, as they stand in the resources.
    QMap<QString, platform::FileWrapper> children;
    const QDir resource(resourcePath);
    if (!resource.exists())
        return QString();
    // Only files directly inside the package are listed, not subfolders. One unreadable file gives
    // up the whole copy, so an incomplete note is not written.
    for (const QString& name : resource.entryList(QDir::Files)) {
        QFile file(resource.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        children.insert(name, platform::FileWrapper::regularFile(file.readAll()));
    }
    // The package is parsed and written anew rather than copied file by file, so one that cannot
    // be read stops here, before anything reaches the notes folder.
    platform::AttributedString text;
    QVariantMap documentAttributes;
    if (!platform::RtfdPackage::read(platform::FileWrapper::directory(children), &text, &documentAttributes))
        return QString();
    if (!platform::RtfdPackage::writeToFolder(text, documentAttributes, destination))
        return QString();
    return fileName;
}

void CVLibrary::insertWelcomeNote()
{
    // The file comes first and the item second, so a copy that failed, or was refused because the
    // destination exists, leaves no item without a file.
    const QString fileName = copyWelcomeNote();
    if (fileName.isEmpty())
        return;
    platform::ManagedObjectContext* context = managedObjectContext();
    CVItem* note = CVItem::itemWithItemType(CVNoteItemType, fileName, context);
    if (!note)
        return;
    note->setExtensionHidden(true);
    // The fixed identifier lets itemWithIdentifier find this note later, whatever its localized
    // file name is.
    note->setIdentifier(CVWelcomeNoteItemIdentifier);
    if (CVLibraryGroup* group = libraryGroup())
        group->addItemsObject(note);
}

CVLibrary* CVLibrary::libraryInContext(platform::ManagedObjectContext* context)
{
    if (!context)
        return nullptr;
    // The manager's open library is used only if it belongs to this very context. Otherwise the
    // library is fetched, so the caller gets an object of the context it passed in.
    CVLibrary* open = CVLibraryManager::managerForContext(context).library();
    if (open && open->managedObjectContext() == context)
        return open;
    const QList<platform::ManagedObject*> found = context->executeFetchRequest(platform::FetchRequest(QStringLiteral("Library")));
    return found.isEmpty() ? nullptr : dynamic_cast<CVLibrary*>(found.first());
}

// -- Values

QString CVLibrary::name() const
{
    return manager().libraryDisplayName();
}

QList<CVGroup*> CVLibrary::groups() const
{
    return castList<CVGroup>(objectsForKey(GroupsKey));
}

QList<CVTagBundle*> CVLibrary::tagBundles() const
{
    return castList<CVTagBundle>(objectsForKey(TagBundlesKey));
}

QList<CVTag*> CVLibrary::tags() const
{
    return castList<CVTag>(objectsForKey(TagsKey));
}

QList<CVLabel*> CVLibrary::labels() const
{
    return castList<CVLabel>(objectsForKey(LabelsKey));
}

QList<platform::ManagedObject*> CVLibrary::favorites() const
{
    // Favourites are typed as plain managed objects, so no cast filters them and the list may mix
    // classes.
    return objectsForKey(FavoritesKey);
}

// -- The sixteen mutators

void CVLibrary::changeMembers(const QString& key, const QList<platform::ManagedObject*>& objects, bool adding,
                              const QString& notification)
{
    // Null entries are dropped first, so a single-object mutator called with null passes on an
    // empty list and leaves the relationship untouched.
    QList<platform::ManagedObject*> given;
    for (platform::ManagedObject* object : objects)
        if (object)
            given.append(object);
    if (!given.isEmpty()) {
        if (adding)
            addObjects(given, key);
        else
            removeObjects(given, key);
    }
    // Posted after every call, also when nothing changed.
    if (!notification.isEmpty())
        platform::NotificationCenter::defaultCenter().postNotificationName(notification, this);
}

void CVLibrary::addGroupsObject(CVGroup* group)
{
    changeMembers(GroupsKey, {group}, true, CVLibraryGroupsDidChangeNotification);
}

void CVLibrary::addGroupsObjectWithoutNotification(CVGroup* group)
{
    // No notification is named here. attachGroup relies on this during repairs, and
    // checkSystemGroups posts the groups notification itself at its end.
    changeMembers(GroupsKey, {group}, true);
}

void CVLibrary::removeGroupsObject(CVGroup* group)
{
    changeMembers(GroupsKey, {group}, false, CVLibraryGroupsDidChangeNotification);
}

void CVLibrary::addGroups(const QList<CVGroup*>& groups)
{
    changeMembers(GroupsKey, managedList(groups), true, CVLibraryGroupsDidChangeNotification);
}

void CVLibrary::removeGroups(const QList<CVGroup*>& groups)
{
    changeMembers(GroupsKey, managedList(groups), false, CVLibraryGroupsDidChangeNotification);
}

void CVLibrary::addTagBundlesObject(CVTagBundle* bundle)
{
    changeMembers(TagBundlesKey, {bundle}, true, CVLibraryTagBundlesDidChangeNotification);
}

void CVLibrary::removeTagBundlesObject(CVTagBundle* bundle)
{
    changeMembers(TagBundlesKey, {bundle}, false, CVLibraryTagBundlesDidChangeNotification);
}

void CVLibrary::addTagBundles(const QList<CVTagBundle*>& bundles)
{
    changeMembers(TagBundlesKey, managedList(bundles), true, CVLibraryTagBundlesDidChangeNotification);
}

void CVLibrary::removeTagBundles(const QList<CVTagBundle*>& bundles)
{
    changeMembers(TagBundlesKey, managedList(bundles), false, CVLibraryTagBundlesDidChangeNotification);
}

void CVLibrary::addLabelsObject(CVLabel* label)
{
    // A null label returns without a notification, unlike a null group, bundle or favourite, for
    // which changeMembers still posts one.
    if (label)
        addLabels({label});
}

void CVLibrary::removeLabelsObject(CVLabel* label)
{
    if (label)
        removeLabels({label});
}

void CVLibrary::addLabels(const QList<CVLabel*>& labels)
{
    const QList<platform::ManagedObject*> given = managedList(labels);
    // An empty list posts nothing, which differs from addGroups and its siblings.
    if (given.isEmpty())
        return;
    // changeMembers is told no notification name, because the one posted below carries the labels
    // in its user info. It lists the labels that were passed in, including any that already
    // belonged to the library.
    changeMembers(LabelsKey, given, true);
    platform::NotificationCenter::defaultCenter().postNotificationName(
        CVLibraryLabelsDidChangeNotification, this, {{platform::ManagedObjectContext::InsertedObjectsKey, variantList(given)}});
}

void CVLibrary::removeLabels(const QList<CVLabel*>& labels)
{
    const QList<platform::ManagedObject*> given = managedList(labels);
    if (given.isEmpty())
        return;
    // The labels are taken out of the relationship only; no deletion from the context happens
    // here, although the user info names them under the deleted-objects key.
    changeMembers(LabelsKey, given, false);
    platform::NotificationCenter::defaultCenter().postNotificationName(
        CVLibraryLabelsDidChangeNotification, this, {{platform::ManagedObjectContext::DeletedObjectsKey, variantList(given)}});
}

void CVLibrary::addFavoritesObject(platform::ManagedObject* favorite)
{
    changeMembers(FavoritesKey, {favorite}, true, CVLibraryFavoritesDidChangeNotification);
}

void CVLibrary::removeFavoritesObject(platform::ManagedObject* favorite)
{
    changeMembers(FavoritesKey, {favorite}, false, CVLibraryFavoritesDidChangeNotification);
}

void CVLibrary::addFavorites(const QList<platform::ManagedObject*>& favorites)
{
    changeMembers(FavoritesKey, favorites, true, CVLibraryFavoritesDidChangeNotification);
}

void CVLibrary::removeFavorites(const QList<platform::ManagedObject*>& favorites)
{
    changeMembers(FavoritesKey, favorites, false, CVLibraryFavoritesDidChangeNotification);
}

// -- System groups

QList<platform::ManagedObject*> CVLibrary::fetch(const QString& entityName, const QString& format,
                                                const QVariantList& arguments) const
{
    // A missing context gives an empty list, which callers cannot tell from a search without
    // matches.
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return {};
    platform::FetchRequest request(entityName);
    // An empty format sets no predicate, so all objects of the entity are asked for.
    if (!format.isEmpty())
        request.setPredicate(platform::Predicate::predicateWithFormat(format, arguments));
    request.setReturnsObjectsAsFaults(false);
    platform::Error error;
    QList<platform::ManagedObject*> found = context->executeFetchRequest(request, &error);
    // Objects already marked as deleted are filtered out, so a duplicate that a repair has just
    // removed does not turn up again in the next lookup.
    QList<platform::ManagedObject*> live;
    for (platform::ManagedObject* object : found)
        if (!object->isDeleted())
            live.append(object);
    return live;
}

CVGroup* CVLibrary::groupWithGroupType(int groupType) const
{
    // The fetch sets no sort order, so with duplicates in the store it is not fixed which one
    // comes first. ensureOnlyOneSystemGroup exists to reduce them to one.
    const QList<platform::ManagedObject*> found = fetch(QStringLiteral("Group"), QStringLiteral("groupType == %@"), {groupType});
    return found.isEmpty() ? nullptr : dynamic_cast<CVGroup*>(found.first());
}

CVItemTypeGroup* CVLibrary::standardSmartGroupWithItemType(int itemType) const
{
    const QList<platform::ManagedObject*> found =
        fetch(QStringLiteral("ItemTypeGroup"), QStringLiteral("itemType == %@"), {itemType});
    return found.isEmpty() ? nullptr : dynamic_cast<CVItemTypeGroup*>(found.first());
}

template <class T>
T* CVLibrary::rememberedGroup(T*& remembered, int groupType, const QString& key) const
{
    // A live pointer is returned without a fetch. Once its object is deleted or has lost its
    // context, a search by group type replaces the pointer, or clears it when nothing is found.
    if (isLive(remembered))
        return remembered;
    T* found = dynamic_cast<T*>(groupWithGroupType(groupType));
    // The change is announced only if the pointer really differs. A search that finds nothing
    // while nothing was remembered stays quiet.
    if (found != remembered) {
        // Remembering is logically const; observers of the key hear of it.
        auto* self = const_cast<CVLibrary*>(this);
        self->willChangeValueForKey(key);
        remembered = found;
        self->didChangeValueForKey(key);
    }
    return found;
}

CVLibraryGroup* CVLibrary::libraryGroup() const
{
    return rememberedGroup(m_libraryGroup, CVLibraryGroupType, QStringLiteral("libraryGroup"));
}

CVRecentImportsGroup* CVLibrary::recentImportsGroup() const
{
    return rememberedGroup(m_recentImportsGroup, CVRecentImportsGroupType, QStringLiteral("recentImportsGroup"));
}

CVTrashFolder* CVLibrary::trashFolder() const
{
    return rememberedGroup(m_trashFolder, CVTrashFolderGroupType, QStringLiteral("trashFolder"));
}

CVRootFolder* CVLibrary::rootFolder() const
{
    return rememberedGroup(m_rootFolder, CVRootFolderGroupType, QStringLiteral("rootFolder"));
}

CVUntaggedGroup* CVLibrary::untaggedGroup() const
{
    return rememberedGroup(m_untaggedGroup, CVUntaggedGroupType, QStringLiteral("untaggedGroup"));
}

QList<CVRatingGroup*> CVLibrary::ratingGroups() const
{
    // The remembered list is used only if it has entries and all of them are live; a single dead
    // group makes the whole list be fetched again. The fetch is unsorted, so find a group by its
    // rating(), not by its position.
    bool allLive = !m_ratingGroups.isEmpty();
    for (CVRatingGroup* group : m_ratingGroups)
        allLive = allLive && isLive(group);
    if (!allLive) {
        auto* self = const_cast<CVLibrary*>(this);
        // Unlike rememberedGroup, this announces a change after each new fetch, without comparing
        // the old list with the new one.
        self->willChangeValueForKey(QStringLiteral("ratingGroups"));
        m_ratingGroups = castList<CVRatingGroup>(fetch(QStringLiteral("RatingGroup")));
        self->didChangeValueForKey(QStringLiteral("ratingGroups"));
    }
    return m_ratingGroups;
}

// These getters remember nothing, so each call runs a fetch. Code that needs the same group
// repeatedly does better to keep the result for the time of its work.
CVItemTypeGroup* CVLibrary::notesGroup() const { return standardSmartGroupWithItemType(CVNoteItemType); }
CVItemTypeGroup* CVLibrary::documentsGroup() const { return standardSmartGroupWithItemType(CVDocumentItemType); }
CVItemTypeGroup* CVLibrary::imagesGroup() const { return standardSmartGroupWithItemType(CVImageItemType); }
CVItemTypeGroup* CVLibrary::soundsGroup() const { return standardSmartGroupWithItemType(CVSoundItemType); }
CVItemTypeGroup* CVLibrary::moviesGroup() const { return standardSmartGroupWithItemType(CVMovieItemType); }
CVItemTypeGroup* CVLibrary::bookmarksGroup() const { return standardSmartGroupWithItemType(CVBookmarkItemType); }
CVItemTypeGroup* CVLibrary::webPagesGroup() const { return standardSmartGroupWithItemType(CVWebPageItemType); }

// -- System tag bundles

CVSystemTagBundle* CVLibrary::unfiledTagsSystemTagBundle() const { return systemTagBundleOfType(CVUnfiledTagsSystemTagType); }
CVSystemTagBundle* CVLibrary::librarySystemTagBundle() const { return systemTagBundleOfType(CVLibrarySystemTagType); }
CVSystemTagBundle* CVLibrary::importsSystemTagBundle() const { return systemTagBundleOfType(CVImportsSystemTagType); }
CVSystemTagBundle* CVLibrary::kindSystemTagBundle() const { return systemTagBundleOfType(CVKindSystemTagType); }
CVSystemTagBundle* CVLibrary::groupsSystemTagBundle() const { return systemTagBundleOfType(CVGroupsSystemTagType); }
CVSystemTagBundle* CVLibrary::labelsSystemTagBundle() const { return systemTagBundleOfType(CVLabelsSystemTagType); }
CVSystemTagBundle* CVLibrary::ratingsSystemTagBundle() const { return systemTagBundleOfType(CVRatingsSystemTagType); }

CVSystemTagBundle* CVLibrary::systemTagBundleOfType(int systemTagType) const
{
    const QList<platform::ManagedObject*> found =
        fetch(QStringLiteral("SystemTagBundle"), QStringLiteral("systemTagType == %@"), {systemTagType});
    if (found.isEmpty())
        return nullptr;
    platform::ManagedObjectContext* context = managedObjectContext();
    // The lookup also repairs: all matches after the first are deleted from the context, although
    // the method is const. With three bundles of one type, found[1] and found[2] go and found[0]
    // is returned. Unlike ensureOnlyOneSystemGroup, it moves nothing out of the surplus ones
    // first.
    for (qsizetype i = 1; i < found.size(); ++i)
        context->deleteObject(found[i]);
    return dynamic_cast<CVSystemTagBundle*>(found.first());
}

void CVLibrary::checkSystemTagBundles()
{
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    for (int type = CVMinSystemTagType; type <= CVMaxSystemTagType; ++type) {
        // Asking for the bundle also removes duplicates of its type, so a pass over the whole
        // range leaves at most one of each.
        CVSystemTagBundle* bundle = systemTagBundleOfType(type);
        if (!bundle) {
            bundle = dynamic_cast<CVSystemTagBundle*>(context->insertNewObjectForEntityForName(QStringLiteral("SystemTagBundle")));
            if (!bundle)
                continue;
            bundle->setSystemTagType(type);
        }
        // The test runs for found bundles as well as new ones, so a bundle that exists but has
        // dropped out of the relationship is put back. Those already in it cause no notification.
        if (!tagBundles().contains(bundle))
            addTagBundlesObject(bundle);
    }
}

// -- Lookups

CVItem* CVLibrary::itemWithIdentifier(const QString& identifier) const
{
    // Null means that there is no identifier and ends here. An empty, non-null string still goes
    // to the fetch.
    if (identifier.isNull())
        return nullptr;
    const QList<platform::ManagedObject*> found = fetch(QStringLiteral("Item"), QStringLiteral("identifier == %@"), {identifier});
    return found.isEmpty() ? nullptr : dynamic_cast<CVItem*>(found.first());
}

CVItem* CVLibrary::itemWithLinkIdentifier(const QString& linkIdentifier) const
{
    if (linkIdentifier.isNull())
        return nullptr;
    const QList<platform::ManagedObject*> found =
        fetch(QStringLiteral("Item"), QStringLiteral("linkIdentifier == %@"), {linkIdentifier});
    return found.isEmpty() ? nullptr : dynamic_cast<CVItem*>(found.first());
}

CVGroup* CVLibrary::groupWithLinkIdentifier(const QString& linkIdentifier) const
{
    if (linkIdentifier.isNull())
        return nullptr;
    const QList<platform::ManagedObject*> found =
        fetch(QStringLiteral("Group"), QStringLiteral("linkIdentifier == %@"), {linkIdentifier});
    return found.isEmpty() ? nullptr : dynamic_cast<CVGroup*>(found.first());
}

CVItem* CVLibrary::itemWithFilename(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    const QList<CVItem*> found = castList<CVItem>(fetch(QStringLiteral("Item"), QStringLiteral("absoluteFilename == %@"),
                                                        {HSExtensions::fileSystemRepresentationString(path)}));
    if (found.isEmpty())
        return nullptr;
    // A match in the store is not enough: the item must also be in the library group or in a
    // folder of the trash. An item that neither of them holds is passed over, even if its path
    // fits.
    QSet<CVItem*> candidates;
    if (CVLibraryGroup* group = libraryGroup())
        for (CVItem* item : group->items())
            candidates.insert(item);
    if (CVTrashFolder* trash = trashFolder())
        for (CVItem* item : trash->allItemsInFolders())
            candidates.insert(item);
    // The matches are tried in fetch order, and the first one that is also a candidate wins.
    for (CVItem* item : found)
        if (candidates.contains(item))
            return item;
    return nullptr;
}

CVItem* CVLibrary::itemWithLibraryFilename(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    const QString wanted = HSExtensions::fileSystemRepresentationString(path);
    // The store is searched by bare file name, then the full path is compared in memory. For
    // a/note and b/note in the library folder, a search for the first finds both items by the name
    // note, and the path test below keeps only the one in a.
    const QList<CVItem*> found = castList<CVItem>(fetch(QStringLiteral("Item"), QStringLiteral("filename == %@"),
                                                        {HSExtensions::fileSystemRepresentationString(QFileInfo(path).fileName())}));
    QList<CVItem*> named;
    for (CVItem* item : found)
        if (item->libraryAbsoluteFilename() == wanted)
            named << item;
    if (named.isEmpty())
        return nullptr;
    QSet<CVItem*> candidates;
    // The path decides where the item has to be. Inside the trash folder only trashed items count,
    // elsewhere only those of the library group, so unlike in itemWithFilename an item is not
    // accepted from the other side.
    CVTrashFolder* trash = trashFolder();
    if (trash && HSExtensions::pathHasPrefix(wanted, trash->absoluteFilename())) {
        for (CVItem* item : trash->allItemsInFolders())
            candidates.insert(item);
    } else if (CVLibraryGroup* group = libraryGroup()) {
        for (CVItem* item : group->items())
            candidates.insert(item);
    }
    for (CVItem* item : named)
        if (candidates.contains(item))
            return item;
    return nullptr;
}

// -- Repairs

void CVLibrary::attachGroup(CVGroup* group)
{
    if (!group)
        return;
    // Membership can be damaged on either side. A listed group whose library reference points
    // elsewhere gets the reference set; a group that is not listed is added without a
    // notification.
    if (groups().contains(group)) {
        if (group->library() != this)
            group->setValueForKey(platform::fromObject(this), QStringLiteral("library"));
    } else {
        addGroupsObjectWithoutNotification(group);
    }
}

void CVLibrary::ensureOnlyOneSystemGroup(CVGroup* group)
{
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!group || !context || !group->entity())
        return;
    // The group passed in stays, and the other objects of its entity are merged into it and
    // deleted. Call this only for an entity meant to have a single object: given one rating group
    // or item-type group, it would swallow all the others.
    for (platform::ManagedObject* object : fetch(group->entity()->name())) {
        if (object == group)
            continue;
        // What the duplicate holds moves to the group that stays before it goes: its items, and for a
        // folder its subfolders and groups (which deleting it would take along), for the recent imports
        // group its import groups. Nothing the user put there is lost with it.
        const platform::EntityDescription* entity = object->entity();
        for (const QString& key : {QStringLiteral("items"), QStringLiteral("folders"), QStringLiteral("groups"),
                                   QStringLiteral("importGroups")}) {
            // The same four keys are tried for each kind of group. A key that the entity lacks, or
            // that is not to-many, is skipped.
            const platform::RelationshipDescription* relationship = entity->relationshipNamed(key);
            if (!relationship || !relationship->isToMany())
                continue;
            const QList<platform::ManagedObject*> members = object->objectsForKey(key);
            if (members.isEmpty())
                continue;
            // Items go through the virtual addItems, so whatever the group's class does for new
            // members happens here too. The other relationships have no such step and are filled
            // by key.
            if (key == QLatin1String("items"))
                group->addItems(castList<CVItem>(members));
            else
                group->addObjects(members, key);
        }
        context->deleteObject(object);
    }
}

void CVLibrary::checkSystemGroups()
{
    // The order matters. Missing groups are created first, so the numbered steps can attach them
    // and merge duplicates into them, and the later steps read the library group and root folder
    // that the earlier ones settled.
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;

    // A store that lost one of the groups every library has gets a new one, so the rest of the program
    // can rely on them; the library group takes back every item outside the trash.
    if (!libraryGroup()) {
        if (auto* group = dynamic_cast<CVLibraryGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("LibraryGroup")))) {
            m_libraryGroup = group;
            QSet<CVFolder*> trashFolders;
            if (CVTrashFolder* trash = trashFolder()) {
                trashFolders.insert(trash);
                for (CVFolder* folder : trash->allSubfolders())
                    trashFolders.insert(folder);
            }
            QList<CVItem*> outside;
            // An item counts as trashed when its folder is the trash or one of its subfolders. An
            // item without any folder counts as outside and goes into the library group.
            for (CVItem* item : castList<CVItem>(fetch(QStringLiteral("Item"))))
                if (!item->folder() || !trashFolders.contains(item->folder()))
                    outside.append(item);
            group->addItems(outside);
        }
    }
    // The new group goes straight into the remembered member, so the next getter returns it
    // without a fetch. If the insertion gives no such group, the member is null and the getter
    // simply searches again.
    if (!recentImportsGroup())
        m_recentImportsGroup = dynamic_cast<CVRecentImportsGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("RecentImportsGroup")));
    if (!rootFolder()) {
        m_rootFolder = dynamic_cast<CVRootFolder*>(context->insertNewObjectForEntityForName(QStringLiteral("RootFolder")));
        if (m_rootFolder)
            m_rootFolder->setName(platform::localizedString(QStringLiteral("Folders")));
    }
    if (!trashFolder())
        m_trashFolder = dynamic_cast<CVTrashFolder*>(context->insertNewObjectForEntityForName(QStringLiteral("TrashFolder")));
    if (!untaggedGroup())
        m_untaggedGroup = dynamic_cast<CVUntaggedGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("UntaggedGroup")));

    // 1. The library group.
    CVLibraryGroup* library = libraryGroup();
    // The group is still null if it could not be created. Both calls return at once for null, so
    // the steps need no test of their own.
    attachGroup(library);
    ensureOnlyOneSystemGroup(library);

    // 2. The recent imports group: the limit applied again, and its items those of its import groups.
    if (CVRecentImportsGroup* recent = recentImportsGroup()) {
        attachGroup(recent);
        recent->setMaxImports(recent->maxImports());
        ensureOnlyOneSystemGroup(recent);
        // Collects the items of the import groups, each once and in order of first appearance:
        // groups holding A, B and B, C give A, B, C. This comes after the merge, so import groups
        // taken over from a duplicate are included. The result is set as the whole value of items,
        // not added to it.
        QList<platform::ManagedObject*> imported;
        QSet<platform::ManagedObject*> seen;
        for (CVImportGroup* importGroup : recent->importGroups())
            for (CVItem* item : importGroup->items())
                if (!seen.contains(item)) {
                    seen.insert(item);
                    imported.append(item);
                }
        recent->setValueForKey(variantList(imported), QStringLiteral("items"));
    }

    // 3. The item-type groups. A re-created one starts with the library group's items of its type (the
    //    items outside the trash), which is what the group holds once it has checked them.
    for (int itemType = CVMinItemType; itemType <= CVMaxItemType; ++itemType) {
        CVItemTypeGroup* group = standardSmartGroupWithItemType(itemType);
        if (!group) {
            group = dynamic_cast<CVItemTypeGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("ItemTypeGroup")));
            if (!group)
                continue;
            // The type must be set, as standardSmartGroupWithItemType finds the group by it;
            // without it the next check would not see this group and would make another.
            group->setItemType(itemType);
            QList<CVItem*> ofType;
            if (library)
                for (CVItem* item : library->items())
                    if (item->itemType() == itemType)
                        ofType.append(item);
            group->addItems(ofType);
        }
        // The same two cases as in attachGroup, except that a group added here is announced at
        // once.
        if (groups().contains(group)) {
            if (group->library() != this)
                group->setValueForKey(platform::fromObject(this), QStringLiteral("library"));
        } else {
            addGroupsObject(group);
        }
    }

    // 4. Top-level groups and folders that nest in folders belong in the root folder.
    CVRootFolder* root = rootFolder();
    if (root) {
        // Being listed at the top level outweighs the stored parent: a group that may nest but has
        // another folder as its parent, or none, is moved to the root folder. groups() builds a
        // new list, so changing parents does not disturb the loop.
        for (CVGroup* group : groups()) {
            if (!group->canNestInFolder())
                continue;
            if (group->valueForKey(QStringLiteral("parent")).value<platform::Object*>() != root)
                group->setValueForKey(platform::fromObject(root), QStringLiteral("parent"));
        }
        // 5. And everything in the root folder is a top-level group.
        for (CVItemGroup* group : root->groups())
            attachGroup(group);
        for (CVFolder* folder : root->folders())
            attachGroup(folder);
    }

    // 6. The trash; 7. the untagged group (not a top-level group).
    CVTrashFolder* trash = trashFolder();
    attachGroup(trash);
    ensureOnlyOneSystemGroup(trash);
    ensureOnlyOneSystemGroup(untaggedGroup());

    // 8. The rating groups, remembered; the missing ratings made again.
    QList<CVRatingGroup*> ratings = ratingGroups();
    // With groups for 0, 1, 2, 4 and 5 in the store, only 3 is made. The ratings list is a copy
    // from before the loop while new groups go into m_ratingGroups; that is enough because each
    // rating is tried once.
    for (int rating = 0; rating <= 5; ++rating) {
        bool present = false;
        for (CVRatingGroup* group : ratings)
            present = present || group->rating() == double(rating);
        if (present)
            continue;
        auto* group = dynamic_cast<CVRatingGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("RatingGroup")));
        if (!group)
            continue;
        group->setRating(double(rating));
        if (rating > 0)
            group->setName(QString(rating, QChar(0x2605)));
        m_ratingGroups.append(group);
    }

    // 9. The system tag bundles.
    checkSystemTagBundles();

    // 10. Every label belongs to the library.
    const QList<CVLabel*> current = labels();
    // If even one label is missing, the full list is handed to addLabels, so its notification
    // names all labels and not just the missing ones. If none is missing, nothing is posted.
    const QSet<CVLabel*> known(current.begin(), current.end());
    const QList<CVLabel*> all = castList<CVLabel>(fetch(QStringLiteral("Label")));
    bool missing = false;
    for (CVLabel* label : all)
        missing = missing || !known.contains(label);
    if (missing)
        addLabels(all);

    // 11.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVLibraryGroupsDidChangeNotification, this);
}

// -- Recomputing and deleting

QList<CVItem*> CVLibrary::itemsToCheck() const
{
    QList<CVItem*> result;
    QSet<CVItem*> seen;
    // Keeps the order of first appearance and drops repeats, so an item held by both the library
    // group and the trash is checked once. The items of the library group come first.
    const auto append = [&](const QList<CVItem*>& items) {
        for (CVItem* item : items)
            if (!seen.contains(item)) {
                seen.insert(item);
                result.append(item);
            }
    };
    if (CVLibraryGroup* group = libraryGroup())
        append(group->items());
    if (CVTrashFolder* trash = trashFolder())
        append(trash->allItems());
    return result;
}

void CVLibrary::updateGroups()
{
    // The list is built once and shared by the item-type, rating and untagged groups. The tag
    // bundles receive no list and update their own groups.
    const QList<CVItem*> items = itemsToCheck();
    for (int itemType = CVMinItemType; itemType <= CVMaxItemType; ++itemType)
        if (CVItemTypeGroup* group = standardSmartGroupWithItemType(itemType))
            group->updateItems(items);
    for (CVRatingGroup* group : ratingGroups())
        group->updateItems(items);
    // Looking up the bundles also deletes duplicates of each type, so this can change the store
    // beyond the groups' contents.
    for (int type = CVMinSystemTagType; type <= CVMaxSystemTagType; ++type)
        if (CVSystemTagBundle* bundle = systemTagBundleOfType(type))
            bundle->updateAllGroups();
    if (CVUntaggedGroup* group = untaggedGroup())
        group->updateItems(items);
}

void CVLibrary::deleteEmptyNote(CVItem* note)
{
    if (!note || note->isDeleted() || !note->managedObjectContext())
        return;
    // The path is read before anything else, because the lines below take the note out of its
    // folder and finally delete it.
    const QString path = note->absoluteFilename();
    // Each top-level group is asked to let go of the note, whether it holds it or not. The note's
    // folder is asked separately, as it need not be one of them.
    for (CVGroup* group : groups())
        group->removeItemsObject(note);
    if (CVFolder* folder = note->folder())
        folder->removeItemsObject(note);
    // Only a file of this library is removed: the stored path of a damaged store must not reach others.
    const QString libraryFolder = manager().libraryFolderPath();
    // If either path is empty, no file is touched, since the inside test would have nothing to
    // compare. The note itself is deleted from the context in any case.
    if (!path.isEmpty() && !libraryFolder.isEmpty() && HSExtensions::isPathInsideFolder(path, libraryFolder))
        platform::FileManager::defaultManager().removeItem(path);
    if (platform::ManagedObjectContext* context = note->managedObjectContext())
        context->deleteObject(note);
}

const platform::KeyValueAccessors* CVLibrary::accessors() const
{
    // The table is built on the first call and shared by all libraries, on top of the base class's
    // entries. These keys have getters only. Their names must match those that rememberedGroup and
    // ratingGroups announce, or observers would miss the changes.
    static const platform::Accessors<CVLibrary> table =
        platform::Accessors<CVLibrary>(CVLibraryObject::accessors())
            .property(QStringLiteral("name"), &CVLibrary::name)
            .property(QStringLiteral("libraryGroup"), &CVLibrary::libraryGroup)
            .property(QStringLiteral("recentImportsGroup"), &CVLibrary::recentImportsGroup)
            .property(QStringLiteral("trashFolder"), &CVLibrary::trashFolder)
            .property(QStringLiteral("rootFolder"), &CVLibrary::rootFolder)
            .property(QStringLiteral("untaggedGroup"), &CVLibrary::untaggedGroup)
            .property(QStringLiteral("ratingGroups"), &CVLibrary::ratingGroups);
    return &table;
}

// -- The selection

QList<platform::ManagedObject*> CVLibrary::selectedGroups() const
{
    return selectedObjects(CVSelectedGroupsMetadataKey);
}

QList<platform::ManagedObject*> CVLibrary::selectedItems() const
{
    return selectedObjects(CVSelectedItemsMetadataKey);
}

void CVLibrary::setSelectedGroups(const QList<platform::ManagedObject*>& groups)
{
    setSelectedObjects(groups, CVSelectedGroupsMetadataKey, QStringLiteral("Unable to save selected groups to %@"));
}

void CVLibrary::setSelectedItems(const QList<platform::ManagedObject*>& items)
{
    setSelectedObjects(items, CVSelectedItemsMetadataKey, QStringLiteral("Unable to save selected items to %@"));
}

QList<platform::ManagedObject*> CVLibrary::selectedObjects(const QString& key) const
{
    QList<platform::ManagedObject*> result;
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context || !context->persistentStoreCoordinator())
        return result;
    const QString path = manager().libraryLastViewedFilePath();
    // Anything other than a map, such as the result for a missing file, turns into an empty map
    // and so into an empty selection.
    const QVariantMap stored = platform::PropertyList::fromFile(path).toMap();
    // Each entry has to be a string with the URI of an object. Entries of another type, and those
    // that lead to no id or no undeleted object, are skipped, so an outdated file gives a shorter
    // selection in the stored order.
    for (const QVariant& entry : stored.value(key).toList()) {
        if (entry.typeId() != QMetaType::QString)
            continue;
        const QUrl uri(entry.toString());
        if (!uri.isValid())
            continue;
        const platform::ManagedObjectID id = context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(uri);
        if (id.isNull())
            continue;
        if (platform::ManagedObject* object = context->objectRegisteredForID(id); object && !object->isDeleted())
            result.append(object);
    }
    return result;
}

void CVLibrary::setSelectedObjects(const QList<platform::ManagedObject*>& objects, const QString& key,
                                   const QString& failureTemplate)
{
    QVariantList uris;
    // Null objects are skipped. An empty list is still written, which clears the selection stored
    // under this key.
    for (const platform::ManagedObject* object : objects)
        if (object)
            uris.append(object->objectID().URIRepresentationString());
    const QString path = manager().libraryLastViewedFilePath();
    if (path.isEmpty())
        return;
    // The file holds the group and the item selection under separate keys, so its content is read
    // first and only one key replaced. Starting from an empty map would wipe the other selection.
    QVariantMap stored = platform::PropertyList::fromFile(path).toMap();
    stored.insert(key, uris);
    // Written atomically, so a crash mid-write never leaves a truncated selection file.
    if (!platform::PropertyList::writeToFile(stored, path, platform::PropertyListFormat::Xml, true))
        util::logLine(platform::formatString(failureTemplate, path));
}

bool CVLibrary::updateFromSyncRecord(const QVariantMap& record, platform::Error* error)
{
    // The base class takes its part of the record first. The rest only deals with the folders
    // named under groups that are not yet directly in the root folder; without a root folder there
    // is nothing to do.
    CVLibraryObject::updateFromSyncRecord(record, error);
    const QVariantMap remap = record.value(CVSyncRemapppedIdentifiersKey).toMap();
    CVRootFolder* root = rootFolder();
    if (!root)
        return true;
    for (const QVariant& each : record.value(QStringLiteral("groups")).toList()) {
        if (each.typeId() != QMetaType::QString)
            continue;
        QString identifier = each.toString();
        // An identifier is replaced at most once. If A maps to B and B maps to C, an entry A is
        // looked up as B, not as C.
        if (remap.value(identifier).typeId() == QMetaType::QString)
            identifier = remap.value(identifier).toString();
        auto* folder = dynamic_cast<CVFolder*>(libraryObjectForEntityName(QStringLiteral("Group"), managedObjectContext(), identifier));
        // The root folder and the trash also pass the cast to CVFolder, so the group type is
        // compared too. Folders already under the root are left alone, so repeating a record does
        // not move them again.
        if (!folder || folder->groupType() != CVFolderGroupType || folder == root || folder->parent() == root)
            continue;
        folder->moveToFolder(root);
        // The path is read after the move, so it is the folder's current one. A directory is
        // created only if that path lies inside the root folder and nothing exists there yet.
        const QString path = folder->absoluteFilename();
        if (!path.isEmpty() && HSExtensions::isPathInsideFolder(path, root->absoluteFilename())
            && !platform::FileManager::defaultManager().fileExists(path))
            platform::FileManager::defaultManager().createDirectory(path, false);
    }
    return true;
}
