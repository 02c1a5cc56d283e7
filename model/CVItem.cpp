/*
 * Implements a library item: a stored record that follows one file, found from the item's folder
 * (or its type, when it has none) and its file name. Getters mostly answer the stored value and
 * look at the file when there is none, keeping what they find. Changes of name, folder or type end
 * by working out the stored path again and dropping the kept file status. Renames and moves change
 * the file before the record is re-filed; a rename registers one undo action, a move clears the
 * undo stack. The link test and the m_keepAliasTest flag that holds it are shared by all of these.
 */
#include "model/CVItem.h"
#include "model/CVItemFileStatus.h"

#include "model/CVFolder.h"
#include "model/CVItemContentService.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/core/Accessors.h"
#include "platform/core/Clock.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationQueue.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/ExtendedAttributes.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileTypes.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/data/LinkRecord.h"
#include "platform/desktop/Workspace.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// These texts name the values in the stored record and are used again by the accessor table and
// the dependency lists at the end. A text changed here alone would no longer find the value
// already stored under it.
const QString ItemTypeKey = QStringLiteral("itemType");
const QString FilenameKey = QStringLiteral("filename");
const QString AbsoluteFilenameKey = QStringLiteral("absoluteFilename");
const QString NameKey = QStringLiteral("name");
const QString ExtensionHiddenKey = QStringLiteral("extensionHidden");
const QString RatingKey = QStringLiteral("rating");
const QString CommentsKey = QStringLiteral("comments");
const QString IsEncryptedKey = QStringLiteral("isEncrypted");
const QString IsPlaceholderKey = QStringLiteral("isPlaceholder");
const QString LinkIdentifierKey = QStringLiteral("linkIdentifier");
const QString DateAddedKey = QStringLiteral("dateAdded");
const QString DateCreatedKey = QStringLiteral("dateCreated");
const QString DateModifiedKey = QStringLiteral("dateModified");
const QString SizeKey = QStringLiteral("size");
const QString FileAttributesKey = QStringLiteral("fileAttributes");
const QString UserDataKey = QStringLiteral("userData");
const QString EncryptedFilenameKey = QStringLiteral("encryptedFilename");
const QString TagsStringKey = QStringLiteral("tagsString");
const QString LabelNameKey = QStringLiteral("labelName");
const QString GroupsKey = QStringLiteral("groups");
const QString FolderKey = QStringLiteral("folder");
const QString TagsKey = QStringLiteral("tags");
const QString LabelKey = QStringLiteral("label");

// The keys of the attribute dictionary the file manager gives.
const QString FileCreationDateKey = QStringLiteral("NSFileCreationDate");
const QString FileModificationDateKey = QStringLiteral("NSFileModificationDate");
const QString FileHFSTypeCodeKey = QStringLiteral("NSFileHFSTypeCode");

platform::FileManager& fileManager()
{
    return platform::FileManager::defaultManager();
}

// Forgets an item's kept file status (below, with fileExists).
void forgetFileStatus(const CVItem* item);

// The second test counts a symbolic link as present even when its target is gone, so a broken link
// still occupies its name and is not written over as if the place were free.
bool existsAt(const QString& path)
{
    return !path.isEmpty() && (fileManager().fileExists(path) || QFileInfo(path).isSymLink());
}

// Both parts are in the file system's form already (names are stored so).
QString joinedPath(const QString& folder, const QString& name)
{
    // Without this test an empty folder would turn "a.pdf" into "/a.pdf", a path at the root of
    // the file system, and an empty name would give the folder itself.
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// The file manager's extension-hidden flag of the file at path, read alone (no other attribute).
bool fileHidesExtension(const QString& path)
{
    if (path.isEmpty())
        return false;
    const std::optional<QByteArray> flag =
        platform::ExtendedAttributes::value(path, platform::FileAttributes::ExtensionHiddenAttribute, nullptr, 8);
    // A file without the attribute, or with any value but "1", counts as showing its extension.
    return flag && *flag == "1";
}

QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Gives the one form in which a path is stored and compared. An empty path stays empty, so that
// "no path" can still be told from a real one.
QString standardized(const QString& path)
{
    return path.isEmpty() ? path : HSExtensions::fileSystemRepresentationString(QDir::cleanPath(path));
}

bool folderIsTrash(const CVFolder* folder)
{
    return folder && folder->isTrashFolder();
}

QImage workspaceIconForPath(const QString& path)
{
    // Icons need the windowing side of Qt; a core-only process (background tools, tests) has none.
    if (path.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QImage();
    // Every file of a type has the type's icon: it is drawn once per type and shared (a list of many
    // items asks for one per row drawn).
    static std::mutex iconsMutex;
    static QHash<QString, QImage> iconsByType;
    const QString type = platform::FileTypes::identifierForFile(path);
    {
        const std::lock_guard lock(iconsMutex);
        const auto known = iconsByType.constFind(type);
        if (known != iconsByType.cend())
            return *known;
    }
    // Drawn outside the lock, so that a slow icon holds up no other thread. Two threads may draw
    // the same type's icon at once; the later insert then replaces the earlier with an equal
    // picture.
    const QImage icon = platform::FileTypes::icon(type).pixmap(128, 128).toImage();
    const std::lock_guard lock(iconsMutex);
    iconsByType.insert(type, icon);
    return icon;
}

QImage namedImage(const QString& name)
{
    return QImage(QStringLiteral(":/images/%1.png").arg(name));
}

// Objects that are not of the wanted class are left out, so the answer can be shorter than the
// list given and holds no null.
template <class T>
QList<T*> castObjects(const QList<platform::ManagedObject*>& objects)
{
    QList<T*> result;
    result.reserve(objects.size());
    for (platform::ManagedObject* object : objects)
        if (auto* cast = dynamic_cast<T*>(object))
            result.append(cast);
    return result;
}

template <class T>
QList<platform::ManagedObject*> managedObjects(const QList<T*>& objects)
{
    return QList<platform::ManagedObject*>(objects.begin(), objects.end());
}

// Holds undo registration off while an operation's single changes need no undo actions of their own:
// a move, which clears the undo stack when it is done (each change would copy a large folder's members
// for nothing), or a rename, whose one undo action puts everything back.
class UndoRegistrationPause {
public:
    explicit UndoRegistrationPause(platform::UndoManager* undo)
        : m_undo(undo)
    {
        if (m_undo)
            m_undo->disableUndoRegistration();
    }
    ~UndoRegistrationPause() { end(); }
    UndoRegistrationPause(const UndoRegistrationPause&) = delete;
    UndoRegistrationPause& operator=(const UndoRegistrationPause&) = delete;
    void end()
    {
        if (m_undo)
            m_undo->enableUndoRegistration();
        // Cleared so that the destructor, running after an early end(), does not enable
        // registration a second time. Each disable has to be met by exactly one enable, or
        // registration switched off further out would come back too soon.
        m_undo = nullptr;
    }

private:
    platform::UndoManager* m_undo;
};

QStringList sortedTagNames(const QList<CVTag*>& tags)
{
    QStringList names;
    for (const CVTag* tag : tags)
        names.append(tag->name());
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return HSExtensions::filenameCompare(a, b) < 0; });
    return names;
}

} // namespace

CVItem::CVItem() = default;

CVItem::~CVItem()
{
    // The table of kept answers is keyed by the item's address. An entry left behind would answer
    // for a later item that happens to be made at the same address.
    forgetFileStatus(this);
}

CVLibraryManager& CVItem::manager() const
{
    return CVLibraryManager::managerForContext(managedObjectContext());
}

// -- Making items

CVItem* CVItem::itemWithItemType(int itemType, const QString& filename, platform::ManagedObjectContext* context)
{
    if (!context)
        return nullptr;
    const QString entity = itemType == CVNoteItemType ? QStringLiteral("Note") : QStringLiteral("Item");
    auto* item = dynamic_cast<CVItem*>(context->insertNewObjectForEntityForName(entity));
    if (!item)
        return nullptr;
    // The type comes before the file name: setting the name works out the path, and the path of an
    // item outside any folder depends on the type.
    item->setItemType(itemType);
    item->setFilename(filename);
    return item;
}

CVItem* CVItem::placeholderItemWithItemType(int itemType, const QString& filename, const QString& displayName,
                                           platform::ManagedObjectContext* context)
{
    if (!context)
        return nullptr;
    const QString entity = itemType == CVNoteItemType ? QStringLiteral("Note") : QStringLiteral("Item");
    auto* item = dynamic_cast<CVItem*>(context->insertNewObjectForEntityForName(entity));
    if (!item)
        return nullptr;
    item->setItemType(itemType);
    item->setIsPlaceholder(true);
    item->setFilename(filename);
    // The display name comes last, because setting the file name works out a new path and a new
    // path clears the stored name. It is stored directly and not through setName, which would try
    // to rename a file that is not there yet.
    item->setManagedValueForKey(displayName.isNull() ? QVariant() : QVariant(displayName), NameKey);
    // Import jobs refer to placeholders by object ID; a failure leaves a temporary one.
    context->obtainPermanentIDsForObjects({item});
    return item;
}

// Makes placeholders for a whole batch, one by one in the order given, but asks for their
// permanent IDs once at the end. Unlike the single version it files each item in its folder and
// gives the path as known, so no item looks at the disk for a link.
QList<CVItem*> CVItem::placeholderItemsForFiles(const QList<PlaceholderFile>& files, CVFolder* folder,
                                                platform::ManagedObjectContext* context)
{
    QList<CVItem*> items;
    if (!context)
        return items;
    items.reserve(files.size());
    QList<platform::ManagedObject*> made;
    made.reserve(files.size());
    for (const PlaceholderFile& file : files) {
        const QString entity = file.itemType == CVNoteItemType ? QStringLiteral("Note") : QStringLiteral("Item");
        auto* item = dynamic_cast<CVItem*>(context->insertNewObjectForEntityForName(entity));
        // A null goes into the answer as well, so that the answer has one place for each file and
        // a caller can pair the two lists by index.
        items.append(item);
        if (!item)
            continue;
        item->setItemType(file.itemType);
        item->setIsPlaceholder(true);
        // The folder first: the path is then worked out once, with the name.
        if (folder)
            item->setFolder(folder);
        QString safe;
        if (!file.filename.isEmpty())
            safe = HSExtensions::fileSystemRepresentationString(HSExtensions::stringSanitizedForFileName(file.filename));
        // A name that cannot be made usable is logged and the item stays in the answer without a
        // file name. A name that was empty from the start gives the same item without a log line.
        if (safe.isEmpty()) {
            if (!file.filename.isEmpty())
                util::logLine(platform::formatString(QStringLiteral("Refusing file name %@ for item %@"), file.filename,
                                                     item->identifier()));
        } else {
            // Nothing lies at the path yet, so there is no link to look for: the copy that arrives there
            // is examined afresh when its item is next asked.
            item->m_keepAliasTest = true;
            item->m_aliasResolved = true;
            item->m_isAlias = false;
            // With the flags set to "known to be no link", updateAbsoluteFilenameAt takes the path
            // given here as it stands. Without them it would ignore the path and work it out from
            // the disk.
            item->recordFilename(safe, standardized(joinedPath(item->libraryDirectory(), safe)));
            item->m_keepAliasTest = false;
            item->m_aliasResolved = false;
        }
        item->setManagedValueForKey(file.displayName.isNull() ? QVariant() : QVariant(file.displayName), NameKey);
        made.append(item);
    }
    // Import jobs refer to placeholders by object ID; a failure leaves temporary ones.
    if (!made.isEmpty())
        context->obtainPermanentIDsForObjects(made);
    return items;
}

// Writes the bookmark's file first and then makes an item for it, which joins the library group
// and the group given. Answers null when there is no open library, when the path would lie outside
// the library folder or when no item can be made.
CVItem* CVItem::bookmarkItemWithName(const QString& givenName, const QUrl& url, CVGroup* group)
{
    CVLibraryManager& manager = group ? CVLibraryManager::managerForContext(group->managedObjectContext())
                                      : CVLibraryManager::sharedManager();
    CVLibrary* library = manager.library();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    if (!library || !context)
        return nullptr;
    const QString name = givenName.isEmpty() ? url.host() : givenName;
    CVItemContentService& content = CVItemContentService::shared();
    const QString suggested = content.suggestedBookmarkFilename(name, url);
    // Only a folder decides where the file lies. For a plain group, or none, the cast gives null
    // and the file goes to the folder of the bookmark type, while the item still joins the group
    // further down.
    auto* folder = dynamic_cast<CVFolder*>(group);
    const QString directory = folder ? folder->absoluteFilename() : manager.libraryFolderPathForType(CVBookmarkItemType);
    const QString filename = HSExtensions::makeFilenameUniqueInDirectory(suggested, directory);
    const QString path = joinedPath(directory, filename);
    if (path.isEmpty() || !manager.isPathInsideLibraryFolder(path))
        return nullptr;
    // A file that cannot be written leaves an item whose file is missing, which it then reports.
    if (!content.writeBookmark(name, url, path))
        util::logLine(platform::formatString(QStringLiteral("Unable to write bookmark file at path %@"), path));
    CVItem* item = itemWithItemType(CVBookmarkItemType, lastComponent(path), context);
    if (!item)
        return nullptr;
    if (CVLibraryGroup* libraryGroup = library->libraryGroup())
        libraryGroup->addItemsObject(item);
    if (group)
        group->addItemsObject(item);
    // The path was first worked out when the item was made, before it had any folder, and so
    // pointed into the type's folder. Now that the item is filed, it is worked out again.
    item->updateAbsoluteFilename();
    // Once the item is filed where its file lies, so the flag reaches that file.
    item->setExtensionHidden(true);
    return item;
}

// Answers null whenever the text does not lead to an item: with no open store, an empty text, a
// URI the coordinator cannot turn into an object ID, no such object, or an object of another
// class.
CVItem* CVItem::itemWithURIRepresentationString(const QString& string)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const std::shared_ptr<platform::PersistentStoreCoordinator> coordinator = manager.openPersistentStoreCoordinator();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    if (!coordinator || !context || string.isEmpty())
        return nullptr;
    const platform::ManagedObjectID id = coordinator->managedObjectIDForURIRepresentation(QUrl(string));
    if (id.isNull())
        return nullptr;
    return dynamic_cast<CVItem*>(context->existingObjectWithID(id));
}

QString CVItem::localizedStringForItemType(int itemType)
{
    switch (itemType) {
    case CVNoteItemType: return platform::localizedString(QStringLiteral("Note"));
    case CVDocumentItemType: return platform::localizedString(QStringLiteral("Document"));
    case CVImageItemType: return platform::localizedString(QStringLiteral("Image"));
    case CVSoundItemType: return platform::localizedString(QStringLiteral("Sound"));
    case CVMovieItemType: return platform::localizedString(QStringLiteral("Movie"));
    case CVBookmarkItemType: return platform::localizedString(QStringLiteral("Bookmark"));
    case CVWebPageItemType: return platform::localizedString(QStringLiteral("Web Page"));
    default: return QString();
    }
}

void CVItem::awakeFromInsert()
{
    CVLibraryObject::awakeFromInsert();
    // The identifier is given once, when the record is made, so that it stays the same through
    // later renames and moves.
    setPrimitiveValueForKey(HSExtensions::UUIDString(), LinkIdentifierKey);
    // In UTC: the same moment, and no look at the system's time zone file for each new item.
    setPrimitiveValueForKey(QDateTime::fromMSecsSinceEpoch(platform::Clock::current().currentMSecsSinceEpoch(), Qt::UTC),
                            DateAddedKey);
}

void CVItem::awakeFromFetch()
{
    CVLibraryObject::awakeFromFetch();
    // The caches follow the file as it is now, quietly, when they are first read: loading a large
    // library touches no file.
    m_needsFileRefresh = true;
    // Only a record without an added date has its file looked at during the load: dateCreatedValue
    // runs the refresh asked for just above. The creation date it finds becomes the added date;
    // with none to be had the field stays empty and is tried again at the next fetch.
    if (primitiveValueForKey(DateAddedKey).isNull()) {
        const QVariant created = dateCreatedValue();
        if (!created.isNull())
            setPrimitiveValueForKey(created, DateAddedKey);
    }
}

void CVItem::refreshFromFileIfNeeded() const
{
    if (!m_needsFileRefresh)
        return;
    // Cleared before the file is looked at, so the refresh runs once per fetch even when the item
    // has no path or its file is missing. Getters can therefore call this on each read at little
    // cost.
    m_needsFileRefresh = false;
    auto* self = const_cast<CVItem*>(this);
    const QString path = libraryAbsoluteFilename();
    if (path.isEmpty() || self->primitiveValueForKey(IsPlaceholderKey).toBool())
        return;
    std::optional<platform::FileAttributes> attributes = fileManager().attributesOfItem(path);
    if (!attributes)
        return;
    // Only what differs is stored, so unchanged items stay unchanged.
    const auto refresh = [self](const QVariant& value, const QString& key) {
        if (self->primitiveValueForKey(key) != value)
            self->setPrimitiveValueForKey(value, key);
    };
    // A name or attribute map that was never stored is left empty here, as its own getter fills it
    // when asked. The extension flag has no such "not stored yet" state and is compared each time.
    if (!self->primitiveValueForKey(NameKey).toString().isEmpty())
        refresh(HSExtensions::fileDisplayName(path), NameKey);
    if (!self->primitiveValueForKey(FileAttributesKey).isNull())
        refresh(attributes->toMap(), FileAttributesKey);
    refresh(attributes->extensionHidden.value_or(false), ExtensionHiddenKey);
}

void CVItem::didTurnIntoFault()
{
    // An item deleted (or rolled back) and let go must never be named by a notification still queued.
    if (isDeleted() || !managedObjectContext()) {
        // Change notices for folders wait in this queue with a plain pointer to the item as their
        // sender. Name and sender together pick out just this item's notices; those of other items
        // stay queued.
        platform::NotificationQueue& queue = platform::NotificationQueue::defaultQueue();
        if (queue.pendingCount() > 0)
            queue.dequeueNotificationsMatching({CVItemFolderDidChangeNotification, this, {}},
                                               platform::NotificationQueue::CoalescingOnName
                                                   | platform::NotificationQueue::CoalescingOnSender);
    }
    // What was worked out from the file goes along with the record's values. The next fetch asks
    // for a fresh look through m_needsFileRefresh, and the link test is made again when first
    // needed.
    m_iconImage = QImage();
    m_aliasResolved = false;
    m_needsFileRefresh = false;
    forgetFileStatus(this);
    CVLibraryObject::didTurnIntoFault();
}

// -- Plain values

int CVItem::itemType() const
{
    return managedValueForKey(ItemTypeKey).toInt();
}

void CVItem::setItemType(int itemType)
{
    // The type names the folder of an item outside any folder.
    forgetFileStatus(this);
    setManagedValueForKey(itemType, ItemTypeKey);
    // Forgotten a second time because fileExists may have been asked while the value was being
    // set, and would then have kept an answer found under the old type. The other setters that
    // touch the path or the placeholder state do the same.
    forgetFileStatus(this);
}

double CVItem::rating() const
{
    return managedValueForKey(RatingKey).toDouble();
}

void CVItem::setRating(double rating)
{
    // Setting the value already held stops here, so it neither marks the item as changed nor posts
    // a notification.
    if (rating == this->rating())
        return;
    setManagedValueForKey(rating, RatingKey);
    postNotification(CVItemRatingDidChangeNotification);
}

QString CVItem::comments() const
{
    return managedValueForKey(CommentsKey).toString();
}

void CVItem::setComments(const QString& comments)
{
    if (comments == this->comments())
        return;
    setManagedValueForKey(comments.isNull() ? QVariant() : QVariant(comments), CommentsKey);
    postNotification(CVItemCommentsDidChangeNotification);
}

bool CVItem::isEncrypted() const
{
    return managedValueForKey(IsEncryptedKey).toBool();
}

void CVItem::setIsEncrypted(bool encrypted)
{
    if (encrypted == isEncrypted())
        return;
    setManagedValueForKey(encrypted, IsEncryptedKey);
    // The stored size was measured before the switch; emptied, it makes sizeValue measure the file
    // again at the next call.
    setManagedValueForKey(QVariant(), SizeKey);
}

bool CVItem::isPlaceholder() const
{
    return managedValueForKey(IsPlaceholderKey).toBool();
}

void CVItem::setIsPlaceholder(bool placeholder)
{
    forgetFileStatus(this);
    setManagedValueForKey(placeholder, IsPlaceholderKey);
    forgetFileStatus(this);
    // The display name a placeholder was given ends with its placeholder state. Emptied, it makes
    // name() form a new one from the file that has arrived.
    if (!placeholder)
        setPrimitiveValueForKey(QVariant(), NameKey);
}

QString CVItem::linkIdentifier() const
{
    const QString stored = managedValueForKey(LinkIdentifierKey).toString();
    if (!stored.isEmpty())
        return stored;
    // A record stored without a link identifier takes its object identifier and keeps it, so that
    // later calls give the same answer.
    const QString fallback = identifier();
    const_cast<CVItem*>(this)->setPrimitiveValueForKey(fallback, LinkIdentifierKey);
    return fallback;
}

QDateTime CVItem::dateAdded() const
{
    return managedValueForKey(DateAddedKey).toDateTime();
}

QString CVItem::encryptedFilename() const
{
    return managedValueForKey(EncryptedFilenameKey).toString();
}

void CVItem::setEncryptedFilename(const QString& filename)
{
    setManagedValueForKey(filename.isNull() ? QVariant() : QVariant(filename), EncryptedFilenameKey);
}

// -- Relationships

QList<CVItemGroup*> CVItem::groups() const
{
    return castObjects<CVItemGroup>(objectsForKey(GroupsKey));
}

void CVItem::addGroupsObject(CVItemGroup* group)
{
    if (group)
        addGroups({group});
}

void CVItem::removeGroupsObject(CVItemGroup* group)
{
    if (group)
        removeGroups({group});
}

void CVItem::addGroups(const QList<CVItemGroup*>& groups)
{
    addObjects(managedObjects(groups), GroupsKey);
    postNotification(CVItemGroupsDidChangeNotification);
}

void CVItem::removeGroups(const QList<CVItemGroup*>& groups)
{
    removeObjects(managedObjects(groups), GroupsKey);
    postNotification(CVItemGroupsDidChangeNotification);
}

CVFolder* CVItem::folder() const
{
    return dynamic_cast<CVFolder*>(objectForKey(FolderKey));
}

void CVItem::setFolder(CVFolder* folder)
{
    // Read before the change, as the notification has to name the folder the item has left.
    CVFolder* old = this->folder();
    if (old == folder)
        return;
    setManagedValueForKey(platform::fromObject(folder), FolderKey);
    folderDidChange(old);
}

// Called once the folder relationship has already changed. The path is brought up to date before
// the notification is queued, so that whoever receives it reads the new place. The old folder goes
// along in the user info, and is absent when there was none.
void CVItem::folderDidChange(CVFolder* oldFolder, const QString& knownPath)
{
    updateAbsoluteFilenameAt(knownPath);
    QVariantMap userInfo;
    if (oldFolder)
        userInfo.insert(OldFolderKey, platform::fromObject(oldFolder));
    // The notification is queued and goes out later, not during this call. That is why
    // didTurnIntoFault has to withdraw what still names an item that is being let go.
    platform::NotificationQueue::defaultQueue().enqueueNotification(
        {CVItemFolderDidChangeNotification, this, userInfo}, platform::NotificationQueue::PostingStyle::ASAP,
        platform::NotificationQueue::CoalescingOnName);
}

QList<CVTag*> CVItem::tags() const
{
    return castObjects<CVTag>(objectsForKey(TagsKey));
}

void CVItem::addTags(const QList<CVTag*>& tags)
{
    if (tags.isEmpty())
        return;
    // Objects are added through the relationship and the text column is derived from it
    // afterwards; in the other order tagsString would store the names of the old set.
    addObjects(managedObjects(tags), TagsKey);
    // The stored names follow the set at once: fetches and smart-group rules read the stored column.
    tagsString();
}

CVLabel* CVItem::label() const
{
    return dynamic_cast<CVLabel*>(objectForKey(LabelKey));
}

void CVItem::setLabel(CVLabel* label)
{
    CVLabel* old = this->label();
    if (old == label)
        return;
    setManagedValueForKey(platform::fromObject(label), LabelKey);
    // The undo action is this same method with the old label, so that running it registers the
    // opposite change in turn, which makes redo work.
    registerUndo([this, old] { setLabel(old); });
    postNotification(CVItemLabelDidChangeNotification);
}

// -- Values derived from the file

QString CVItem::name() const
{
    // A stored name needs no look at the file: sorting a large library by name reads every item's
    // name, on the main thread. The name follows the file when the item's file values are first read
    // (its row drawn, its dates or attributes asked for). A name not stored yet is made once from the
    // file's name and its extension-hidden flag, and kept.
    const QString stored = managedValueForKey(NameKey).toString();
    if (!stored.isEmpty())
        return stored;
    const QString path = libraryAbsoluteFilename();
    if (path.isEmpty())
        return QString();
    const QString display = HSExtensions::fileDisplayName(path);
    // Kept as a primitive value, since a name derived from the file is no edit by the user.
    const_cast<CVItem*>(this)->setPrimitiveValueForKey(display, NameKey);
    return display;
}

bool CVItem::extensionHidden() const
{
    refreshFromFileIfNeeded();
    return extensionHiddenAt(libraryAbsoluteFilename());
}

// The flag on the file has the last word. When the stored flag differs, both it and the display
// name are brought into line with the file, so a change made by another program is taken in by a
// plain read. The path is a parameter so that setName can pass the one it has already worked out.
bool CVItem::extensionHiddenAt(const QString& path) const
{
    const bool stored = managedValueForKey(ExtensionHiddenKey).toBool();
    const bool onFile = fileHidesExtension(path);
    if (stored != onFile) {
        auto* self = const_cast<CVItem*>(this);
        self->setPrimitiveValueForKey(HSExtensions::fileDisplayName(path), NameKey);
        self->setManagedValueForKey(onFile, ExtensionHiddenKey);
    }
    return onFile;
}

void CVItem::setExtensionHidden(bool hidden)
{
    // Compared with the flag as it is on the file, not just with the stored value, since
    // extensionHidden reads the file and corrects the record first.
    if (hidden == extensionHidden())
        return;
    const QString path = libraryAbsoluteFilename();
    // A failed write is only logged. The stored flag set below then lasts until extensionHiddenAt
    // next reads the file and takes the file's own flag back.
    if (!HSExtensions::setExtensionHidden(hidden, path))
        util::logLine(platform::formatString(QStringLiteral("Error hiding extension for %@: %@"), path,
                                             QStringLiteral("the attribute could not be written")));
    setPrimitiveValueForKey(HSExtensions::fileDisplayName(path), NameKey);
    setManagedValueForKey(hidden, ExtensionHiddenKey);
    postNotification(CVItemNameDidChangeNotification);
    // The old value need not be captured: the test at the top let only a change through, so the
    // flag before was the opposite of the new one.
    registerUndo([this, hidden] { setExtensionHidden(!hidden); });
}

QVariantMap CVItem::fileAttributes() const
{
    refreshFromFileIfNeeded();
    const QVariant stored = managedValueForKey(FileAttributesKey);
    if (!stored.isNull())
        return stored.toMap();
    // Read through absoluteFilename, so a link whose original can be found gives the original's
    // attributes and not those of the small link file.
    const QString path = absoluteFilename();
    if (path.isEmpty())
        return QVariantMap();
    std::optional<platform::FileAttributes> attributes = fileManager().attributesOfItem(path);
    if (!attributes)
        return QVariantMap();
    const QVariantMap map = attributes->toMap();
    // Stored through the full setter, so a first read also fills both dates, drops the stored size
    // and posts the attributes notification.
    const_cast<CVItem*>(this)->setFileAttributes(map);
    return map;
}

void CVItem::setFileAttributes(const QVariantMap& attributes)
{
    // New attributes come from a new look at the file (the watch's, say): so does the file status.
    forgetFileStatus(this);
    setManagedValueForKey(attributes.isEmpty() ? QVariant() : QVariant(attributes), FileAttributesKey);
    forgetFileStatus(this);
    // A key missing from the map gives an invalid value, so attributes without a date clear the
    // stored date and do not leave an older one standing. The size is dropped for the same reason:
    // it belonged to the earlier look at the file.
    setManagedValueForKey(attributes.value(FileCreationDateKey), DateCreatedKey);
    setManagedValueForKey(attributes.value(FileModificationDateKey), DateModifiedKey);
    setManagedValueForKey(QVariant(), SizeKey);
    postNotification(CVItemAttributesDidChangeNotification);
}

QVariant CVItem::dateCreatedValue() const
{
    return fileDateValue(DateCreatedKey, FileCreationDateKey);
}

QVariant CVItem::dateModifiedValue() const
{
    return fileDateValue(DateModifiedKey, FileModificationDateKey);
}

// Answers the stored date, else the one in the file attributes, which is then kept. A placeholder
// answers what is stored, even nothing, because its file is not there to be asked.
QVariant CVItem::fileDateValue(const QString& key, const QString& attributeKey) const
{
    refreshFromFileIfNeeded();
    const QVariant stored = managedValueForKey(key);
    if (!stored.isNull() || isPlaceholder())
        return stored;
    // When the attributes are read for the first time here, setFileAttributes has already stored
    // both dates. The write below matters in the other case, where the attributes were stored but
    // this date was not.
    const QVariant fromFile = fileAttributes().value(attributeKey);
    if (!fromFile.isNull())
        const_cast<CVItem*>(this)->setPrimitiveValueForKey(fromFile, key);
    return fromFile;
}

QDateTime CVItem::dateCreated() const
{
    return dateCreatedValue().toDateTime();
}

QDateTime CVItem::dateModified() const
{
    return dateModifiedValue().toDateTime();
}

void CVItem::setDateCreated(const QDateTime& date)
{
    setFileDate(date, DateCreatedKey, FileCreationDateKey, QStringLiteral("created"),
                CVItemDateCreatedDidChangeNotification);
}

void CVItem::setDateModified(const QDateTime& date)
{
    setFileDate(date, DateModifiedKey, FileModificationDateKey, QStringLiteral("modified"),
                CVItemDateModifiedDidChangeNotification);
}

void CVItem::setFileDate(const QDateTime& date, const QString& key, const QString& attributeKey,
                         const QString& which, const QString& notification)
{
    // An invalid date clears the stored value and leaves the file as it is; a valid one goes on to
    // be written to the file.
    setManagedValueForKey(date.isValid() ? QVariant(date) : QVariant(), key);
    if (!date.isValid())
        return;
    const QString path = absoluteFilename();
    // Only the one date is filled in, so the file keeps its other attributes.
    platform::FileAttributes change;
    if (attributeKey == FileCreationDateKey)
        change.creationDate = date;
    else
        change.modificationDate = date;
    platform::Error error;
    if (!fileManager().setAttributes(change, path, &error)) {
        util::logLine(platform::formatString(QStringLiteral("Unable to change date %@ to %@ for item at path %@: %@"),
                                             which, date.toString(Qt::ISODate), path, error.localizedDescription()));
        return;
    }
    // The stored attribute map holds the same date a second time. Without this step fileAttributes
    // would go on answering the old one.
    QVariantMap attributes = managedValueForKey(FileAttributesKey).toMap();
    attributes.insert(attributeKey, date);
    setManagedValueForKey(attributes, FileAttributesKey);
    postNotification(notification);
}

QVariant CVItem::sizeValue() const
{
    // A placeholder answers whatever is stored, usually nothing, as measuring a file that is still
    // being copied would store a size that is soon wrong.
    const QVariant stored = managedValueForKey(SizeKey);
    if (!stored.isNull() || isPlaceholder())
        return stored;
    const QString path = absoluteFilename();
    if (path.isEmpty() || !existsAt(path))
        return QVariant();
    const std::optional<quint64> bytes = HSExtensions::sizeForFileAtPath(path);
    // A size that could not be measured is not stored, so the next call tries again.
    if (!bytes)
        return QVariant();
    const QVariant value = static_cast<qlonglong>(*bytes);
    const_cast<CVItem*>(this)->setPrimitiveValueForKey(value, SizeKey);
    return value;
}

std::optional<quint64> CVItem::size() const
{
    const QVariant value = sizeValue();
    // An unknown size is kept apart from zero: an empty file answers 0, a missing one answers no
    // value.
    if (value.isNull())
        return std::nullopt;
    return static_cast<quint64>(value.toLongLong());
}

void CVItem::invalidateSize()
{
    setManagedValueForKey(QVariant(), SizeKey);
}

QString CVItem::fileExtension() const
{
    return HSExtensions::pathExtension(filename());
}

namespace {

// Each item's kept answer of fileExists, valid while its generation is the current one. Items of any
// context may ask on their context's thread, hence the lock.
struct KeptFileStatus {
    quint32 generation = 0;
    bool exists = false;
};

// Held only while the table itself is read or changed, never while the disk is looked at, so that
// a slow volume does not hold up other threads.
std::mutex keptFileStatusMutex;
QHash<const CVItem*, KeptFileStatus> keptFileStatuses;
// Raised to drop every item's kept answer at once.
std::atomic<quint32> fileStatusGeneration{1};

void forgetFileStatus(const CVItem* item)
{
    const std::lock_guard lock(keptFileStatusMutex);
    keptFileStatuses.remove(item);
}

} // namespace

void CVItemFileStatus::invalidate(CVItem* item)
{
    if (!item)
        return;
    // Announced as a change of "fileExists", so that observers ask again. Observers of
    // "fileStatus" follow, because that key is declared to depend on this one.
    item->willChangeValueForKey(QStringLiteral("fileExists"));
    forgetFileStatus(item);
    item->didChangeValueForKey(QStringLiteral("fileExists"));
}

void CVItemFileStatus::invalidateAll()
{
    // Raising the number is enough: an answer kept under generation 1 no longer matches once the
    // current one is 2. Outdated entries stay in the table until their item is asked again or
    // goes. Unlike invalidate, this tells no observers.
    fileStatusGeneration.fetch_add(1);
}

bool CVItem::fileExists() const
{
    if (filename().isEmpty() || isPlaceholder())
        return false;
    // Read before the disk is. If invalidateAll runs while the file is being looked at, the answer
    // is stored under the old number and is not used again.
    const quint32 generation = fileStatusGeneration.load();
    {
        const std::lock_guard lock(keptFileStatusMutex);
        const auto kept = keptFileStatuses.constFind(this);
        if (kept != keptFileStatuses.cend() && kept->generation == generation)
            return kept->exists;
    }
    const bool linked = isAlias();
    // For a link the question is whether its original is there. An original that was never found
    // gives an empty path, which counts as missing.
    const bool exists = existsAt(linked ? aliasAbsoluteFilename() : absoluteFilename());
    if (!linked) {
        // The lock is taken only now, because absoluteFilename and isAlias run without it and may
        // end in forgetFileStatus, which takes the same lock; std::mutex cannot be locked twice by
        // one thread. A link's answer is not kept, as its original can vanish while the link file
        // stays unchanged.
        const std::lock_guard lock(keptFileStatusMutex);
        keptFileStatuses.insert(this, {generation, exists});
    }
    return exists;
}

int CVItem::fileStatus() const
{
    if (isPlaceholder())
        return CVFileStatusPlaceholder;
    return fileExists() ? CVFileStatusPresent : CVFileStatusMissing;
}

// Tries its sources in turn and takes the first that has an answer: the type of the file itself,
// the HFS type code, the extension, the default application's name joined to the item type, and at
// last the item type alone. The later ones serve mainly items whose file is missing.
QString CVItem::kind() const
{
    const QString path = absoluteFilename();
    if (existsAt(path)) {
        const QString described = platform::FileTypes::kindDescriptionForFile(path);
        if (!described.isEmpty())
            return described;
    }
    // The description found further down is put into this pattern, so that "PDF Document" becomes
    // "PDF Document Alias" for a link.
    const QString format = isAlias() ? platform::localizedString(QStringLiteral("%1$@ Alias"))
                                     : platform::localizedString(QStringLiteral("%1$@"));
    const QVariant typeCode = fileAttributes().value(FileHFSTypeCodeKey);
    if (typeCode.isValid() && typeCode.toUInt() != 0) {
        // The same function takes extensions and type codes; the single quotes around the code
        // mark it as a type code.
        const QString byCode = HSExtensions::kindStringForExtension(
            QLatin1Char('\'') + platform::FileAttributes::stringFromCode(typeCode.toUInt()) + QLatin1Char('\''));
        if (!byCode.isEmpty())
            return platform::formatString(format, byCode);
    }
    const QString extension = fileExtension();
    if (!extension.isEmpty()) {
        const QString byExtension = HSExtensions::kindStringForExtension(extension);
        if (!byExtension.isEmpty())
            return platform::formatString(format, byExtension);
    }
    const QString application = applicationName();
    if (application.isEmpty())
        return localizedStringForItemType(itemType());
    return platform::formatString(format, application + QLatin1Char(' ') + localizedStringForItemType(itemType()));
}

QString CVItem::applicationName() const
{
    const QString path = absoluteFilename();
    if (!existsAt(path))
        return QString();
    return platform::Workspace::defaultApplicationForFile(path).name;
}

QImage CVItem::iconImage() const
{
    const QString path = libraryAbsoluteFilename();
    if (isPlaceholder())
        return namedImage(QStringLiteral("PlaceholderIcon")).copy();
    // A missing file still gets the icon that goes with its path, but this one is not kept, so the
    // item's own icon is looked for again once the file is back.
    if (!existsAt(path))
        return path.isEmpty() ? m_iconImage : workspaceIconForPath(path);
    auto* self = const_cast<CVItem*>(this);
    if (platform::UserDefaults::standardUserDefaults().boolForKey(GenerateItemThumbnailsKey)) {
        const QImage thumbnail = CVItemContentService::shared().cachedIconImageForItem(self);
        if (!thumbnail.isNull())
            return thumbnail;
        // Icons are asked for each time a row is drawn, so generation is started once and not
        // again until updateIconImageAt clears the flag. Meanwhile the type's icon below is shown.
        if (!m_attemptedToGenerateThumbnail) {
            CVItemContentService::shared().generateNewThumbnailForItem(self);
            self->m_attemptedToGenerateThumbnail = true;
        }
    }
    if (m_iconImage.isNull()) {
        // Kept before the notification goes out, so that a receiver that asks for the icon at once
        // gets this one from the member and does not start over.
        m_iconImage = workspaceIconForPath(path);
        postNotification(CVItemIconDidChangeNotification);
    }
    return m_iconImage;
}

void CVItem::updateIconImage()
{
    updateIconImageAt(QString());
}

void CVItem::updateIconImageAt(const QString& fullPath)
{
    // Away from the main thread the call does nothing; the icon is then made when iconImage is
    // next asked for it.
    if (!platform::MainThread::isMainThread())
        return;
    // Cleared so that iconImage may start a new thumbnail, as the file behind the item may have
    // changed.
    m_attemptedToGenerateThumbnail = false;
    if (!platform::UserDefaults::standardUserDefaults().boolForKey(GenerateItemThumbnailsKey)) {
        m_iconImage = workspaceIconForPath(fullPath.isEmpty() ? absoluteFilename() : fullPath);
        postNotification(CVItemIconDidChangeNotification);
    }
    CVItemContentService::shared().generateNewThumbnailForItem(this);
    postNotification(CVItemIconDidChangeNotification);
}

// -- Tags and label as text

QString CVItem::tagsString() const
{
    // Computes the text from the tags each time and repairs the stored column when it has fallen
    // behind, for instance after a tag was renamed. Names are sorted, so the same set gives the
    // same text whatever order the tags were added in.
    const QList<CVTag*> tags = this->tags();
    const QString computed = tags.isEmpty() ? QString() : sortedTagNames(tags).join(QLatin1Char(','));
    const QString stored = managedValueForKey(TagsStringKey).toString();
    // Written only when the text differs, so that merely reading an item does not mark it as
    // changed. No tags and an empty stored text count as equal.
    if (computed != stored && !(computed.isEmpty() && stored.isEmpty()))
        const_cast<CVItem*>(this)->setManagedValueForKey(computed.isNull() ? QVariant() : QVariant(computed),
                                                         TagsStringKey);
    return computed;
}

void CVItem::setTagsString(const QString& tagsString)
{
    platform::ManagedObjectContext* context = managedObjectContext();
    QList<CVTag*> tags;
    QSet<CVTag*> seen;
    // Pieces are trimmed of spaces and tabs and empty ones are skipped: "red, blue ,,red" gives
    // the pieces "red", " blue ", "" and "red", and so the two tags red and blue.
    for (const QString& piece : tagsString.split(QLatin1Char(','))) {
        QString name = piece;
        while (!name.isEmpty() && (name.front() == QLatin1Char(' ') || name.front() == QLatin1Char('\t')))
            name.remove(0, 1);
        while (!name.isEmpty() && (name.back() == QLatin1Char(' ') || name.back() == QLatin1Char('\t')))
            name.chop(1);
        if (name.isEmpty())
            continue;
        // An existing tag is looked for before a new one is made. Repeats are caught by the tag
        // and not by the text, as two spellings may lead to the same tag.
        CVTag* tag = CVTag::existingTagWithName(name, context);
        if (!tag)
            tag = CVTag::tagWithName(name, context);
        if (tag && !seen.contains(tag)) {
            seen.insert(tag);
            tags.append(tag);
        }
    }
    // Exactly this set: the tags it lacks go, the new ones come.
    const QList<CVTag*> current = this->tags();
    // Only the differences are applied: with red and blue on the item and "blue, green" typed, red
    // is removed, green is added and blue is not touched.
    QList<CVTag*> removed;
    for (CVTag* tag : current)
        if (!seen.contains(tag))
            removed.append(tag);
    if (!removed.isEmpty())
        removeObjects(managedObjects(removed), TagsKey);
    QList<CVTag*> added;
    const QSet<CVTag*> had(current.begin(), current.end());
    for (CVTag* tag : tags)
        if (!had.contains(tag))
            added.append(tag);
    addTags(added);
    QStringList names;
    for (const CVTag* tag : tags)
        names.append(tag->name());
    setManagedValueForKey(names.isEmpty() ? QVariant() : QVariant(names.join(QLatin1Char(','))), TagsStringKey);
}

void CVItem::updateTagsString()
{
    // Emptied first, so that no text from before the change can remain; the getter then computes
    // the names and stores them again. An item without tags stays empty.
    setManagedValueForKey(QVariant(), TagsStringKey);
    tagsString();
}

QString CVItem::localizedTagsString() const
{
    return sortedTagNames(tags()).join(platform::localizedString(QStringLiteral(", ")));
}

QString CVItem::labelName() const
{
    // Works as tagsString does: the answer comes from the label itself, and the stored copy is
    // corrected in passing when it differs, or cleared when the item has no label any more.
    const CVLabel* label = this->label();
    const QString stored = managedValueForKey(LabelNameKey).toString();
    auto* self = const_cast<CVItem*>(this);
    if (label) {
        const QString name = label->name();
        if (name != stored)
            self->setManagedValueForKey(name, LabelNameKey);
        return name;
    }
    if (!stored.isEmpty())
        self->setManagedValueForKey(QVariant(), LabelNameKey);
    return QString();
}

void CVItem::updateLabelName()
{
    setManagedValueForKey(QVariant(), LabelNameKey);
    labelName();
}

QVariantMap CVItem::userDataDictionary() const
{
    const QByteArray data = managedValueForKey(UserDataKey).toByteArray();
    if (data.isEmpty())
        return QVariantMap();
    // Only the classes in valueClasses() may be decoded. Data that yields something other than a
    // map gives an empty map.
    const QVariant value = platform::KeyedUnarchiver::unarchiveObjectWithData(data, platform::KeyedUnarchiver::valueClasses());
    return value.toMap();
}

void CVItem::setUserDataDictionary(const QVariantMap& dictionary)
{
    // An empty dictionary is stored as no value at all, which the getter reads back as an empty
    // dictionary.
    if (dictionary.isEmpty()) {
        setManagedValueForKey(QVariant(), UserDataKey);
        return;
    }
    setManagedValueForKey(platform::KeyedArchiver::archivedDataWithRootObject(dictionary), UserDataKey);
}

// -- The file on disk

QString CVItem::filename() const
{
    return managedValueForKey(FilenameKey).toString();
}

void CVItem::setFilename(const QString& filename)
{
    // A recorded name is one component: whatever a caller hands in ("..", "a/b", a leading dot, NUL)
    // is made into a plain name first, so the path built from it stays in the item's directory.
    QString safe;
    if (!filename.isEmpty()) {
        safe = HSExtensions::fileSystemRepresentationString(HSExtensions::stringSanitizedForFileName(filename));
        if (safe.isEmpty()) {
            util::logLine(platform::formatString(QStringLiteral("Refusing file name %@ for item %@"), filename, identifier()));
            // The item keeps its former name. An empty name given on purpose takes the other path
            // and clears the stored one.
            return;
        }
    }
    recordFilename(safe);
}

// Stores a name that is already sanitised and brings everything derived from it along: path, file
// status, icon and display name. A caller that has just put the file in place passes its path, and
// the extension flag if it knows it, which saves looking at the disk; otherwise both are worked
// out here.
void CVItem::recordFilename(const QString& safe, const QString& knownPath, std::optional<bool> extensionHidden)
{
    const QString old = this->filename();
    if (safe == old)
        return;
    m_iconImage = QImage();
    forgetFileStatus(this);
    setManagedValueForKey(safe.isEmpty() ? QVariant() : QVariant(safe), FilenameKey);
    forgetFileStatus(this);
    // Empty when the path given was not taken and had to be worked out; the icon update then asks
    // for the path itself.
    const QString known = updateAbsoluteFilenameAt(knownPath);
    // An item that gets its very first name has no icon or display name to replace. Both are made
    // when first asked for, which keeps making many items quick.
    if (!old.isEmpty()) {
        updateIconImageAt(known);
        const QString path = knownPath.isEmpty() ? libraryAbsoluteFilename() : knownPath;
        const QVariant display = path.isEmpty()  ? QVariant()
                                 : extensionHidden ? QVariant(fileManager().displayName(path, *extensionHidden))
                                                   : QVariant(HSExtensions::fileDisplayName(path));
        // Set after the path, because a changed path clears the stored name.
        setManagedValueForKey(display, NameKey);
    }
    QVariantMap userInfo;
    // The old name goes along for receivers that keep something under it. An item named for the
    // first time sends none.
    if (!old.isEmpty())
        userInfo.insert(CVItemOldFilenameKey, old);
    postNotification(CVItemFilenameDidChangeNotification, userInfo);
}

QString CVItem::libraryDirectory() const
{
    // The folder relationship wins; the type counts only for an item outside any folder. So a
    // change of type moves the expected place of a file in the second case and not in the first.
    if (const CVFolder* folder = this->folder())
        return folder->absoluteFilename();
    return manager().libraryFolderPathForType(itemType());
}

// The item's file inside the library, worked out from folder and name at each call and not taken
// from the stored path. For a link this is the link file itself, while absoluteFilename leads to
// the original.
QString CVItem::libraryAbsoluteFilename() const
{
    const QString name = filename();
    if (name.isEmpty())
        return QString();
    return joinedPath(libraryDirectory(), name);
}

namespace {
std::function<QString(const CVItem*)>& viewedFileLocator()
{
    // A static inside a function is made at its first use, so it is ready even for code that runs
    // during start-up.
    static std::function<QString(const CVItem*)> locator;
    return locator;
}
} // namespace

void CVItem::setViewedFileLocator(std::function<QString(const CVItem*)> locator)
{
    viewedFileLocator() = std::move(locator);
    // Answers kept until now were found through the former locator and may no longer hold for any
    // item.
    CVItemFileStatus::invalidateAll();
}

QString CVItem::viewedFilename() const
{
    // Only the main thread shows items: a background job (index, thumbnails, export) always reads the
    // encrypted file.
    if (!viewedFileLocator() || !platform::MainThread::isMainThread())
        return QString();
    const QString viewed = viewedFileLocator()(this);
    // A viewed copy that is not on disk counts as none, and absoluteFilename then goes on to the
    // library's own file.
    return existsAt(viewed) ? viewed : QString();
}

// Prefers the viewed copy, then the stored path when it belongs to a plain file that is still
// there, and otherwise works the path out again. A getter call can therefore change the stored
// path of an item whose file has moved with its folder.
QString CVItem::absoluteFilename() const
{
    if (const QString viewed = viewedFilename(); !viewed.isEmpty())
        return viewed;
    const QString stored = managedValueForKey(AbsoluteFilenameKey).toString();
    if (!stored.isEmpty() && !isAlias() && existsAt(stored))
        return stored;
    return const_cast<CVItem*>(this)->updateAbsoluteFilename();
}

// Works out where the item's file is and stores the path if it has changed. For a plain file that
// is its place in the library; for a link it is the original, as far as it can be found. An empty
// result leaves the stored path alone.
QString CVItem::updateAbsoluteFilename()
{
    // The link test is made afresh unless a caller holds it through m_keepAliasTest. Only the
    // answer "no link" can be held that way; a link is examined again.
    if (!(m_keepAliasTest && m_aliasResolved && !m_isAlias))
        m_aliasResolved = false;
    const QString stored = managedValueForKey(AbsoluteFilenameKey).toString();
    QString result;
    if (isAlias()) {
        if (!stored.isEmpty()) {
            // For a link the stored path is normally its original, and it stays while a file is
            // there. A stored path inside the library is the link file itself, left from before
            // the target was known, so the target is resolved in its place.
            const QString candidate =
                existsAt(stored) && !HSExtensions::pathHasPrefix(stored, manager().libraryFolderPath())
                    ? stored
                    : aliasAbsoluteFilename();
            // When the original cannot be found, as on a volume that is not mounted, the last
            // known path stays stored and serves again once the file is back.
            result = !candidate.isEmpty() && existsAt(candidate) ? candidate : stored;
        } else {
            result = aliasAbsoluteFilename();
            if (result.isEmpty())
                result = libraryAbsoluteFilename();
        }
    } else {
        result = libraryAbsoluteFilename();
    }
    // Asked to work the path out again: the file there is looked at again too.
    forgetFileStatus(this);
    if (!result.isEmpty() && result != stored) {
        setManagedValueForKey(standardized(result), AbsoluteFilenameKey);
        // The display name belonged to the file at the old path. Emptied, it is made anew from the
        // file at the new one when next asked for.
        setPrimitiveValueForKey(QVariant(), NameKey);
        forgetFileStatus(this);
    }
    return result;
}

// Takes a path the caller knows to be right and so saves a look at the disk. This holds only while
// m_keepAliasTest is set on an item already found to be no link. The answer is the path taken, or
// an empty one when the path was worked out in the ordinary way.
QString CVItem::updateAbsoluteFilenameAt(const QString& knownPath)
{
    // A plain file moved or renamed by the item itself lies where that put it; anything else is worked
    // out.
    if (knownPath.isEmpty() || !(m_keepAliasTest && m_aliasResolved && !m_isAlias)) {
        updateAbsoluteFilename();
        return QString();
    }
    forgetFileStatus(this);
    if (managedValueForKey(AbsoluteFilenameKey).toString() != knownPath) {
        setManagedValueForKey(knownPath, AbsoluteFilenameKey);
        setPrimitiveValueForKey(QVariant(), NameKey);
        forgetFileStatus(this);
    }
    return knownPath;
}

bool CVItem::isAlias() const
{
    // During a rename or move the folder and name may for a moment not match where the file lies.
    // Without this early answer the test below would find nothing at that path and forget what is
    // known about the file.
    if (m_keepAliasTest && m_aliasResolved && !m_isAlias)
        return false;
    const QString path = libraryAbsoluteFilename();
    if (path.isEmpty() || !existsAt(path)) {
        // Nothing is remembered while the file is missing, so that whatever arrives at the path
        // later is examined.
        m_aliasResolved = false;
        return false;
    }
    if (!m_aliasResolved) {
        // Two sorts of link count: a file holding a link record, and a symbolic link of the file
        // system.
        m_isAlias = platform::LinkRecord::isLinkFile(path) || QFileInfo(path).isSymLink();
        if (m_isAlias) {
            // A failed resolution keeps the target found before.
            const QString resolved = HSExtensions::originalPathForAliasAtPath(path);
            if (!resolved.isEmpty())
                m_aliasTarget = resolved;
        } else {
            m_aliasTarget.clear();
        }
        // The answer holds until the path is worked out again or the record is let go, so repeated
        // calls read the file's contents once and otherwise only check that it exists.
        m_aliasResolved = true;
    }
    return m_isAlias;
}

QString CVItem::aliasAbsoluteFilename() const
{
    // isAlias has to run first, as it is the call that fills in the target.
    if (!isAlias())
        return QString();
    return standardized(m_aliasTarget);
}

// -- Renaming

bool CVItem::validateNameValue(QVariant& value, platform::Error* error)
{
    QString proposed = value.toString();
    const bool valid = validateName(&proposed, error);
    // Handed back whatever the verdict, since validateName may have replaced the text with a
    // sanitised or restored one.
    value = proposed;
    return valid;
}

// Checks a typed name before setName is given it and may change the text on the way: an empty or
// unusable one becomes the current name, others are sanitised, and a declined change of extension
// is taken back. False, with an error set, is answered for a leading dot and for a name that
// another file holds.
bool CVItem::validateName(QString* proposed, platform::Error* error)
{
    if (!proposed)
        return true;
    if (proposed->isEmpty()) {
        *proposed = name();
        return true;
    }
    if (!undoRegistrationEnabled())
        return true;
    const QString currentFilename = filename();
    // For the file "Report.pdf" both "Report.pdf" and "Report" pass at once, as setName does not
    // rename for them but only shows or hides the extension.
    if (*proposed == currentFilename || *proposed == HSExtensions::stringByDeletingPathExtension(currentFilename))
        return true;
    if (proposed->startsWith(QLatin1Char('.'))) {
        platform::setError(error, platform::Error::make(CVItemErrorDomain, CVItemInvalidNameError,
                                                        platform::localizedString(QStringLiteral("Cannot prefix filename with \".\" as this will make the file invisible."))));
        return false;
    }
    const QString sanitized = HSExtensions::stringSanitizedForFileName(*proposed);
    if (sanitized.isEmpty()) {
        *proposed = name();
        return true;
    }
    *proposed = sanitized;
    // With the extension hidden, the typed text is a base name to which setName adds the old
    // extension again, so there is no change of extension to ask about.
    if (extensionHidden())
        return true;
    const QString oldExtension = HSExtensions::pathExtension(currentFilename);
    QString newExtension = HSExtensions::pathExtension(sanitized);
    // What follows the dot in a title such as "Vol. 2 notes" contains a space and is no extension,
    // so the user is not asked about it.
    if (newExtension.contains(QLatin1Char(' ')))
        newExtension = oldExtension;
    if (!newExtension.isEmpty() && newExtension != oldExtension) {
        CVAlertPresenter::Alert alert{
            platform::formatString(platform::localizedString(QStringLiteral("Are you sure you want to change this item's file extension from \"%1$@\" to \"%2$@?\"")),
                                   oldExtension, newExtension),
            platform::localizedString(QStringLiteral("Changing a file's extension may affect the application in which it opens and the way Corvale displays it.")),
            {platform::formatString(platform::localizedString(QStringLiteral("Use \"%@\"")), newExtension),
             platform::formatString(platform::localizedString(QStringLiteral("Keep \"%@\"")), oldExtension)}};
        // The second button is "Keep": typing "Report.txt" for a file that ends in "pdf" then
        // gives "Report.pdf".
        if (manager().runModalAlert(alert) == CVAlertPresenter::FirstButtonReturn + 1) {
            QString kept = HSExtensions::stringByDeletingPathExtension(sanitized);
            if (!oldExtension.isEmpty())
                kept += QLatin1Char('.') + oldExtension;
            *proposed = kept;
        }
    }
    // The checks below test the name as typed, before the answer.
    const CVFolder* folder = this->folder();
    // Outside any folder the new name decides the item's type and with it the directory, so the
    // clash is looked for where setName would put the file.
    const QString directory = folder ? folder->absoluteFilename()
                                     : manager().libraryFolderPathForType(CVItemContentService::shared().itemTypeForFileAtPath(sanitized));
    // On a file system that ignores case, changing "report.pdf" to "Report.pdf" would find the
    // item's own file and refuse the name as taken.
    if (sanitized.compare(currentFilename, Qt::CaseInsensitive) == 0)
        return true;
    const QString target = joinedPath(directory, sanitized);
    if (!existsAt(target))
        return true;
    CVLibrary* library = CVLibrary::libraryInContext(managedObjectContext());
    // The file found there may belong to this very item, in which case it does not stand in the
    // way.
    if (library && library->itemWithFilename(target) == this)
        return true;
    platform::setError(error, platform::Error::make(CVItemErrorDomain, CVItemInvalidNameError,
                                                    platform::formatString(platform::localizedString(QStringLiteral("A file with the name \"%@\" already exists. Please choose another name.")),
                                                                           sanitized)));
    return false;
}

// Renames the file and then the record. A name that differs from the file name only by its
// extension changes the extension-hidden flag and nothing else. Otherwise the extension is settled
// first, the file is renamed or moved to the folder of its new type, and one undo action is
// registered for the whole. Failures are shown in an alert and leave the file name as it was.
void CVItem::setName(const QString& givenName)
{
    QString newName = HSExtensions::stringByTrimmingWhitespace(HSExtensions::stringByRemovingNewlines(givenName));
    const QString oldName = name();
    if (newName == oldName)
        return;
    const QString currentFilename = filename();
    const QString oldExtension = HSExtensions::pathExtension(currentFilename);
    // Each exit from here on posts the notification, failed ones too, so that a view still showing
    // the typed text can read the real name again.
    const auto finish = [this] { postNotification(CVItemNameDidChangeNotification); };
    // Without a file (a placeholder being named) there is nothing to rename.
    if (currentFilename.isEmpty()) {
        setManagedValueForKey(newName.isEmpty() ? QVariant() : QVariant(newName), NameKey);
        return finish();
    }

    // Typing "Report" for "Report.pdf" hides the extension; typing the full "Report.pdf", in the
    // next test, shows it. Neither renames the file.
    if (!oldExtension.isEmpty() && newName + QLatin1Char('.') + oldExtension == currentFilename) {
        setExtensionHidden(true);
        return finish();
    }
    if (newName == currentFilename) {
        setExtensionHidden(false);
        return finish();
    }
    const QString newExtension = HSExtensions::pathExtension(newName);
    // The item's directory and file, worked out once for the whole rename.
    const QString libraryDirectory = this->libraryDirectory();
    const QString source = joinedPath(libraryDirectory, currentFilename);
    // The file's flag as read here, while nothing writes it: a rename keeps it with the file.
    std::optional<bool> hiddenOnFile = extensionHiddenAt(source);
    // With the extension hidden the text is taken as a base name: for "Report.pdf", "Draft"
    // becomes "Draft.pdf" and "Draft.txt" becomes "Draft.txt.pdf". Only typing the old extension
    // itself, as in "Draft.pdf", makes it show.
    if (*hiddenOnFile) {
        if (newExtension == oldExtension && !newExtension.isEmpty()) {
            setExtensionHidden(false);
            // The flag read above no longer holds after the call, so it is dropped and
            // recordFilename reads it from the file.
            hiddenOnFile.reset();
        } else if (!oldExtension.isEmpty()) {
            newName += QLatin1Char('.') + oldExtension;
        }
    } else if (!oldExtension.isEmpty() && newExtension.isEmpty()) {
        // The extension was showing and the new name has none: it is hidden and not lost. "Draft"
        // typed for "Report.pdf" gives the file "Draft.pdf", displayed as "Draft". A different
        // extension typed in full, such as "Draft.txt", passes through unchanged.
        setExtensionHidden(true);
        hiddenOnFile.reset();
        newName += QLatin1Char('.') + oldExtension;
    }

    // One component, whatever was typed or scripted.
    const QString safeName = HSExtensions::fileSystemRepresentationString(HSExtensions::stringSanitizedForFileName(newName));
    const auto showFailure = [&](const platform::Error& failure) {
        CVAlertPresenter::Alert alert{
            platform::formatString(platform::localizedString(QStringLiteral("An error occurred when trying to rename the file \"%1$@\" to \"%2$@\".")),
                                   lastComponent(source), safeName.isEmpty() ? newName : safeName),
            failure.localizedDescription(),
            {platform::localizedString(QStringLiteral("OK"))}};
        manager().runModalAlert(alert);
    };
    // A leading dot is refused as it would make the file invisible. The test is repeated here
    // because setName can be called without validateName.
    if (safeName.isEmpty() || safeName.startsWith(QLatin1Char('.'))) {
        showFailure(platform::Error::make(CVItemErrorDomain, CVItemUnsafePathError,
                                          platform::localizedString(QStringLiteral("The name is not a usable file name."))));
        return finish();
    }

    const int oldType = itemType();
    int newType = CVItemContentService::shared().itemTypeForFileAtPath(safeName);
    // A web page whose file is a PDF keeps its type as long as the extension stays, whatever type
    // the new name alone would suggest.
    if (oldType == CVWebPageItemType && HSExtensions::pathExtension(safeName) == oldExtension
        && platform::FileTypes::conformsTo(platform::FileTypes::identifierForFile(source), platform::FileTypes::Pdf))
        newType = CVWebPageItemType;
    CVFolder* folder = this->folder();
    const QString directory = folder ? libraryDirectory : manager().libraryFolderPathForType(newType);
    const QString target = joinedPath(directory, safeName);
    // Both ends are tested before the file is renamed or moved, so that neither a name nor a
    // folder can lead the operation outside the library.
    if (target.isEmpty() || !manager().isPathInsideLibraryFolder(target) || !manager().isPathInsideLibraryFolder(source)) {
        showFailure(platform::Error::make(CVItemErrorDomain, CVItemUnsafePathError,
                                          platform::localizedString(QStringLiteral("The file would leave the library folder."))));
        return finish();
    }

    platform::Error error;
    // True whenever the file stays in its directory: the type is unchanged, or the item has a
    // folder, where types lie side by side. Only an item without a folder changes directory when
    // its type changes.
    const bool sameType = newType == oldType || folder;
    bool moved = false;
    if (sameType) {
        moved = HSExtensions::renameFile(currentFilename, QFileInfo(source).path(), safeName, &error);
    } else {
        moved = fileManager().moveItem(source, target, &error);
        if (!moved)
            util::logLine(platform::formatString(QStringLiteral("Error moving item at path %@ to path %@: %@"), source,
                                                 target, error.localizedDescription()));
    }
    // The record has not been given the new name yet, so after a failure it still fits the file on
    // disk.
    if (!moved) {
        showFailure(error);
        return finish();
    }
    const QString oldFilename = currentFilename;
    {
        // The one undo action below puts type, file name, path and name back together with the file, so
        // the single values are not recorded for undo on their own as well.
        UndoRegistrationPause pause(undoManager());
        // The file was renamed, not replaced: what it is (a link or not) stays known.
        if (newType != oldType)
            setItemType(newType);
        // The name is sanitised already and the file lies at the target; within one directory the file
        // is the same one, flag included.
        m_keepAliasTest = true;
        // The type was set before this, as it may decide the directory. After a move to another
        // type's directory no flag is passed and it is read from the file there.
        recordFilename(safeName, target, sameType ? hiddenOnFile : std::nullopt);
        m_keepAliasTest = false;
    }
    // Read after the record has changed; redo passes this text to setName.
    const QString newDisplayName = name();
    // Registered after the pause has ended with its block, since registerUndo drops actions while
    // registration is off.
    registerUndo([this, source, target, oldFilename, oldType, oldName, newDisplayName] {
        undoRename(target, source, oldFilename, oldType, oldName, newDisplayName);
    });
    finish();
}

void CVItem::undoRename(const QString& fromPath, const QString& toPath, const QString& oldFilename, int oldType,
                        const QString& oldName, const QString& newName)
{
    platform::Error error;
    // Chooses between rename and move as setName did: a change of type outside any folder had
    // moved the file to another directory, and it has to go back there.
    const bool sameFolder = QFileInfo(fromPath).path() == QFileInfo(toPath).path();
    const bool moved = sameFolder ? HSExtensions::renameFile(lastComponent(fromPath), QFileInfo(fromPath).path(),
                                                             lastComponent(toPath), &error)
                                  : fileManager().moveItem(fromPath, toPath, &error);
    if (!moved) {
        util::logLine(platform::formatString(QStringLiteral("Error moving item at path %@ to path %@: %@"), fromPath,
                                             toPath, error.localizedDescription()));
        // Without the file back in its old place the record stays as it is, and no redo is
        // registered.
        return;
    }
    {
        // The redo action below renames again and sets every value anew.
        UndoRegistrationPause pause(undoManager());
        setItemType(oldType);
        setFilename(oldFilename);
        // Comes after the file name, whose change has just made a display name from the file; this
        // puts back exactly the name the item had before.
        setManagedValueForKey(oldName, NameKey);
        updateAbsoluteFilename();
    }
    postNotification(CVItemNameDidChangeNotification);
    // Redo runs the whole rename again, which in turn registers a new undoRename.
    registerUndo([this, newName] { setName(newName); });
}

// -- Moving

bool CVItem::moveToFolder(CVGroup* destinationGroup, bool withUniqueFilename)
{
    return moveToFolderTakingInChanges(destinationGroup, withUniqueFilename, true);
}

// Moves each file as its item's turn comes, then re-files the items that go from one ordinary
// folder to another together. Answers the items that moved; one whose file could not be moved is
// left out, keeps its place and does not stop the others.
QList<CVItem*> CVItem::moveItemsToFolder(const QList<CVItem*>& items, CVGroup* destinationGroup, const std::function<bool(CVItem*)>& accept,
                                         bool withUniqueFilename)
{
    if (items.isEmpty())
        return {};
    // As for one item, the re-filing records nothing for undo and the undo stack is cleared after it;
    // the context's change notice goes out once, for all the items.
    CVItem* first = items.first();
    // The items are taken to belong to one context: the first item's context and undo manager
    // serve for all of them.
    platform::ManagedObjectContext* context = first->managedObjectContext();
    UndoRegistrationPause pause(first->undoManager());
    auto* destination = dynamic_cast<CVFolder*>(destinationGroup);
    // The destination's folder and whether it is the trash, once for all of them (without a folder,
    // each item's type names its own).
    const QString directory = destination ? destination->absoluteFilename() : QString();
    const bool intoTrash = folderIsTrash(destination);
    QList<CVItem*> moved;
    // Those going from one folder outside the trash to another: re-filed together below, a folder's
    // members taken out and put in once for all of them.
    QHash<CVFolder*, QList<CVItem*>> leaving;
    QList<CVFolder*> leftFolders;
    QList<CVItem*> arriving;
    QSet<CVItem*> seen;
    // Each folder the items leave: its place on disk and whether it is the trash, found once.
    struct Origin {
        QString directory;
        bool trash = false;
    };
    QHash<CVFolder*, Origin> origins;
    for (CVItem* item : items) {
        // An item listed twice is moved once. accept is asked when the item's turn comes, after
        // the files before it have been moved, so it can also end a long move early by refusing
        // the rest.
        if (seen.contains(item) || (accept && !accept(item)))
            continue;
        seen.insert(item);
        CVFolder* current = item->folder();
        const QString itemDirectory = destination ? directory : item->manager().libraryFolderPathForType(item->itemType());
        const Origin* origin = nullptr;
        if (current) {
            auto known = origins.constFind(current);
            if (known == origins.cend())
                known = origins.insert(current, {current->absoluteFilename(), current->isTrashFolder()});
            // The pointer leads into the hash and is good only until the next insert, so it is
            // used in this turn of the loop and no further.
            origin = &*known;
        }
        // Built from the folder's path found once, which saves asking the folder again for each of
        // its items. An item without a file name gets an empty source.
        const QString source = origin && !item->filename().isEmpty() ? joinedPath(origin->directory, item->filename())
                                                                      : item->libraryAbsoluteFilename();
        if (!item->moveFileToFolder(destination, itemDirectory, intoTrash, withUniqueFilename, source))
            continue;
        moved.append(item);
        // These are re-filed singly: items with no folder on one side or the other, those staying
        // in their folder, and those entering or leaving the trash, whose other group memberships
        // change as well.
        if (!destination || current == destination || !origin || intoTrash || origin->trash) {
            item->refileInFolder(current, destination, itemDirectory, intoTrash);
            continue;
        }
        auto& list = leaving[current];
        if (list.isEmpty())
            leftFolders.append(current);
        list.append(item);
        arriving.append(item);
    }
    if (!arriving.isEmpty()) {
        // Set on all items before the first folder list changes and cleared after the last has its
        // new path, so that what is known of each file outlasts the time when folder and path do
        // not match.
        for (CVItem* item : std::as_const(arriving))
            item->m_keepAliasTest = true;
        for (CVFolder* folder : std::as_const(leftFolders))
            folder->removeItems(leaving.value(folder));
        destination->addItems(arriving);
        // Only when both sides of the relationship are right does each item get its new path and
        // queue its notification, naming the folder it came from.
        for (CVFolder* folder : std::as_const(leftFolders))
            for (CVItem* item : leaving.value(folder))
                item->folderDidChange(folder, item->filename().isEmpty() ? QString() : joinedPath(directory, item->filename()));
        for (CVItem* item : std::as_const(arriving))
            item->m_keepAliasTest = false;
    }
    if (context) {
        // Pending changes are taken in while registration is still off and so leave nothing to
        // undo. Only then is the pause ended and the stack cleared; when nothing was moved, the
        // user's earlier undo steps stay.
        context->processPendingChanges();
        pause.end();
        if (!moved.isEmpty())
            first->clearUndoStack();
    }
    return moved;
}

// Moves the file, then re-files the record; if the file cannot be moved, the record stays as it
// was. With takeInChanges false, taking in the context's changes and clearing the undo stack are
// left to the caller.
bool CVItem::moveToFolderTakingInChanges(CVGroup* destinationGroup, bool withUniqueFilename, bool takeInChanges)
{
    auto* destination = dynamic_cast<CVFolder*>(destinationGroup);
    // Kept now, as re-filing has to know the folder the item came from.
    CVFolder* current = folder();
    const QString directory = destination ? destination->absoluteFilename() : manager().libraryFolderPathForType(itemType());
    const bool intoTrash = folderIsTrash(destination);
    if (!moveFileToFolder(destination, directory, intoTrash, withUniqueFilename, libraryAbsoluteFilename()))
        return false;

    // A move cannot be undone: the undo stack is cleared once it is done, so the re-filing records
    // nothing for undo.
    platform::ManagedObjectContext* context = managedObjectContext();
    UndoRegistrationPause pause(undoManager());
    refileInFolder(current, destination, directory, intoTrash);
    if (context && takeInChanges) {
        context->processPendingChanges();
        pause.end();
        clearUndoStack();
    }
    return true;
}

bool CVItem::moveFileToFolder(CVFolder* destination, const QString& directory, bool intoTrash, bool withUniqueFilename,
                              const QString& source)
{
    QVariantMap willInfo;
    if (destination)
        willInfo.insert(NewFolderKey, platform::fromObject(destination));
    // Goes out before anything is touched, so a receiver can still read the old place. It has been
    // sent even when the move then fails, and no change notification follows in that case.
    postNotification(CVItemFolderWillChangeNotification, willInfo);

    // In the trash and in the type folders a name already taken is made unique. In another folder
    // that happens only on request; otherwise the clash is left for moveFromPath to report.
    QString name = filename();
    // An item without a file (a bookmark, a note not written yet) takes no name in the folder.
    if (!name.isEmpty() && (intoTrash || !destination || withUniqueFilename))
        name = HSExtensions::makeFilenameUniqueInDirectory(name, directory);
    const QString target = joinedPath(directory, name);
    if (!filename().isEmpty()) {
        if (target.isEmpty() || !manager().isPathInsideLibraryFolder(target)) {
            manager().runModalAlert({platform::localizedString(QStringLiteral("Unable to move the item.")),
                                     platform::localizedString(QStringLiteral("The file would leave the library folder.")),
                                     {platform::localizedString(QStringLiteral("OK"))}});
            return false;
        }
        // A file already in its place needs no move, as when the item is moved to the folder it is
        // in.
        if (target != source && !moveFromPath(source, target))
            return false;
    }
    return true;
}

void CVItem::refileInFolder(CVFolder* current, CVFolder* destination, const QString& directory, bool intoTrash)
{
    // Found before any list changes, since afterwards the item's former folder could not be told
    // from its relationships.
    const bool wasInTrash = folderIsTrash(current);
    // An item taken out of the trash joins the library group again, but not the other groups it
    // left when it went in; that membership is not recorded anywhere here. An item going into the
    // trash leaves all groups except trash folders.
    if (wasInTrash && !intoTrash) {
        if (CVLibrary* library = CVLibrary::libraryInContext(managedObjectContext()))
            if (CVLibraryGroup* group = library->libraryGroup())
                group->addItemsObject(this);
    } else if (!wasInTrash && intoTrash) {
        // Each membership is looked up from this item's side, in constant time, not in the group's list.
        for (CVItemGroup* group : groups())
            if (!group->isTrashFolder())
                group->removeItemsObject(this);
    }
    // The file has just been moved by the item itself, so its being a plain file is still true and
    // need not be tested again at the new place.
    m_keepAliasTest = true;
    if (current != destination) {
        if (current)
            current->removeItemsObject(this);
        if (destination)
            destination->addItemsObject(this);
        folderDidChange(current, filename().isEmpty() ? QString() : joinedPath(directory, filename()));
    } else {
        // Within the same folder only the file name can have changed, as when it was made unique,
        // so the path is all there is to bring up to date.
        updateAbsoluteFilename();
    }
    m_keepAliasTest = false;
}

bool CVItem::moveFromPath(const QString& source, const QString& destination)
{
    platform::Error error;
    if (fileManager().moveItem(source, destination, &error)) {
        forgetFileStatus(this);
        const QString name = lastComponent(destination);
        // The name may have been made unique for the destination. It is recorded while the item is
        // still in its old folder, so the path worked out here is provisional; re-filing sets the
        // final one.
        if (name != filename())
            setFilename(name);
        return true;
    }
    // Nothing there to move: the item is re-filed all the same.
    if (!existsAt(source))
        return true;
    QString informative = error.localizedDescription();
    // The file manager's own message is shown if there is one. Without it, a file at the
    // destination is the likely cause and is named; failing that, the message stays general.
    if (error.isNull() || informative.isEmpty())
        informative = existsAt(destination)
                          ? platform::formatString(platform::localizedString(QStringLiteral("A file already exists in the location \"%@\".")), destination)
                          : platform::localizedString(QStringLiteral("An unknown error occurred when trying to move the file."));
    manager().runModalAlert({platform::localizedString(QStringLiteral("Unable to move the item.")), informative,
                             {platform::localizedString(QStringLiteral("OK"))}});
    // The caller then stops before re-filing, so the record still points at the file where it is.
    return false;
}

// Makes the item stand for another file, such as one an editor saved under a new name. For a link,
// a new link file to it is written in the library and the old original is removed; for a plain
// file the record takes the new name. The old library file is removed near the end.
bool CVItem::changeOriginalFileTo(const QString& path, platform::Error* error)
{
    // Attributes, flag and paths are read before anything changes, because further down the old
    // file may be gone.
    const QVariantMap oldAttributes = fileAttributes();
    const bool hidden = extensionHidden();
    const QString oldLibraryPath = libraryAbsoluteFilename();
    const QString libraryDirectory = QFileInfo(oldLibraryPath).path();
    const QString newLibraryName = HSExtensions::makeFilenameUniqueInDirectory(lastComponent(path), libraryDirectory);
    const bool linked = isAlias();
    const QString oldTarget = linked ? absoluteFilename() : QString();
    const QString newLibraryPath = joinedPath(libraryDirectory, newLibraryName);
    // Tested before any link is written or file removed, so a refusal leaves disk and record
    // untouched.
    if (!manager().isPathInsideLibraryFolder(newLibraryPath) || !manager().isPathInsideLibraryFolder(oldLibraryPath)) {
        platform::setError(error, platform::Error::make(CVItemErrorDomain, CVItemUnsafePathError,
                                                        platform::localizedString(QStringLiteral("The file would leave the library folder."))));
        return false;
    }
    if (linked) {
        platform::Error writeError;
        if (!platform::LinkRecord::writeLink(path, newLibraryPath, &writeError)) {
            platform::Error failure = platform::Error::make(CVItemErrorDomain, CVItemAliasFileError,
                                                            platform::localizedString(QStringLiteral("Unable to create the new alias file.")));
            failure.setUserInfoValue(QStringLiteral("newLibraryFilename"), newLibraryPath);
            failure.setUserInfoValue(QStringLiteral("newFilename"), path);
            failure.setUnderlyingError(writeError);
            platform::setError(error, failure);
            // Nothing has been removed at this point, so the old link and its original are still
            // in use.
            return false;
        }
        // Read before the old original is removed below, since the flag goes with it.
        const bool targetHidden = fileHidesExtension(oldTarget);
        // The new file replaces the old target (the editor wrote it anew under another name).
        if (!oldTarget.isEmpty() && oldTarget != path && existsAt(path))
            fileManager().removeItem(oldTarget);
        if (targetHidden)
            HSExtensions::setExtensionHidden(true, newLibraryPath);
    }
    platform::FileAttributes carried;
    carried.creationDate = oldAttributes.value(FileCreationDateKey).toDateTime();
    // Without a usable old creation date the field is left unset, and the new file keeps its own.
    if (!carried.creationDate->isValid())
        carried.creationDate.reset();
    carried.extensionHidden = hidden;
    fileManager().setAttributes(carried, path);

    // A plain file is not brought into the library here: only the last part of its path is
    // recorded, so it must already lie in the item's directory.
    setFilename(linked ? newLibraryName : lastComponent(path));
    if (std::optional<platform::FileAttributes> attributes = fileManager().attributesOfItem(path))
        setFileAttributes(attributes->toMap());
    // The old library file goes only after the record has its new name, and not if it is the same
    // path as the new file or the new link, which would delete what the item now stands for.
    if (existsAt(oldLibraryPath) && oldLibraryPath != path && oldLibraryPath != newLibraryPath)
        fileManager().removeItem(oldLibraryPath);
    updateAbsoluteFilename();
    postNotification(CVItemFilenameDidChangeNotification);
    return true;
}

// -- Helpers

void CVItem::postNotification(const QString& name, const QVariantMap& userInfo) const
{
    // The centre takes a plain pointer as sender, while getters such as iconImage post from const
    // methods; hence the cast.
    platform::NotificationCenter::defaultCenter().postNotificationName(name, const_cast<CVItem*>(this), userInfo);
}

platform::UndoManager* CVItem::undoManager() const
{
    platform::ManagedObjectContext* context = managedObjectContext();
    return context ? context->undoManager() : nullptr;
}

void CVItem::registerUndo(std::function<void()> action)
{
    platform::ManagedObjectContext* context = managedObjectContext();
    platform::UndoManager* undo = context ? context->undoManager() : nullptr;
    // Recorded only if registration is on and a group is open or opens by itself with the event.
    // Background work without an open group therefore records nothing, as an action needs a group
    // to belong to.
    if (undo && undo->isUndoRegistrationEnabled() && (undo->groupsByEvent() || undo->groupingLevel() > 0))
        undo->registerUndo(this, std::move(action));
}

bool CVItem::undoRegistrationEnabled() const
{
    platform::ManagedObjectContext* context = managedObjectContext();
    platform::UndoManager* undo = context ? context->undoManager() : nullptr;
    // Without an undo manager registration counts as on, so that validateName still makes its
    // checks there.
    return !undo || undo->isUndoRegistrationEnabled();
}

void CVItem::clearUndoStack()
{
    platform::ManagedObjectContext* context = managedObjectContext();
    if (platform::UndoManager* undo = context ? context->undoManager() : nullptr)
        undo->removeAllActions();
}

// Names the stored values each derived value is computed from, so that observers of the derived
// one are told when they change. A getter that comes to depend on another value needs its key
// here, or views bound to it keep showing the old answer.
QStringList CVItem::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("iconImage"))
        return {FilenameKey, IsPlaceholderKey};
    if (key == QLatin1String("kind") || key == QLatin1String("fileExtension"))
        return {FilenameKey};
    if (key == DateCreatedKey || key == DateModifiedKey)
        return {IsPlaceholderKey, FileAttributesKey, FilenameKey};
    if (key == SizeKey)
        return {IsPlaceholderKey, NameKey};
    if (key == QLatin1String("fileExists"))
        return {NameKey, FileAttributesKey, AbsoluteFilenameKey};
    if (key == QLatin1String("fileStatus"))
        return {QStringLiteral("fileExists"), IsPlaceholderKey};
    return CVLibraryObject::keyPathsForValuesAffectingValueForKey(key);
}

const platform::KeyValueAccessors* CVItem::accessors() const
{
    // Built once and shared by all items, on top of the base class's table. Keys given no setter
    // can only be read. Dates and size are offered through their QVariant getters, so that an
    // unknown value stays null and does not turn into an invalid date or zero.
    static const platform::Accessors<CVItem> table =
        platform::Accessors<CVItem>(CVLibraryObject::accessors())
            .property(NameKey, &CVItem::name, &CVItem::setName)
            .validator(NameKey, &CVItem::validateNameValue)
            .property(FilenameKey, &CVItem::filename, &CVItem::setFilename)
            .property(AbsoluteFilenameKey, &CVItem::absoluteFilename)
            .property(ExtensionHiddenKey, &CVItem::extensionHidden, &CVItem::setExtensionHidden)
            .property(RatingKey, &CVItem::rating, &CVItem::setRating)
            .property(CommentsKey, &CVItem::comments, &CVItem::setComments)
            .property(IsEncryptedKey, &CVItem::isEncrypted, &CVItem::setIsEncrypted)
            .property(IsPlaceholderKey, &CVItem::isPlaceholder, &CVItem::setIsPlaceholder)
            .property(LinkIdentifierKey, &CVItem::linkIdentifier)
            .property(DateCreatedKey, &CVItem::dateCreatedValue)
            .property(DateModifiedKey, &CVItem::dateModifiedValue)
            .property(SizeKey, &CVItem::sizeValue)
            .property(FileAttributesKey, &CVItem::fileAttributes, &CVItem::setFileAttributes)
            .property(TagsStringKey, &CVItem::tagsString, &CVItem::setTagsString)
            .property(LabelNameKey, &CVItem::labelName)
            .property(QStringLiteral("fileExtension"), &CVItem::fileExtension)
            .property(QStringLiteral("fileExists"), &CVItem::fileExists)
            .property(QStringLiteral("fileStatus"), &CVItem::fileStatus)
            .property(QStringLiteral("kind"), &CVItem::kind)
            .property(QStringLiteral("iconImage"), &CVItem::iconImage)
            .property(QStringLiteral("libraryAbsoluteFilename"), &CVItem::libraryAbsoluteFilename)
            .property(QStringLiteral("isAlias"), &CVItem::isAlias)
            .property(QStringLiteral("localizedTagsString"), &CVItem::localizedTagsString);
    return &table;
}
