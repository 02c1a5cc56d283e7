/*
 * Converts groups to pasteboard values and back, and carries drops onto a group through to the
 * import service or straight into its members. Groups travel as object-ID URI strings instead of
 * pointers, so reading them resolves each string against whichever library is open at that moment.
 * Promised files follow a fixed order: a fresh folder is made, the drag source writes into it, the
 * names it answers are reduced to single components, and then the import is requested under the
 * folder's token. Nothing is remembered between calls; CVLibraryManager is asked for the open
 * library's objects whenever they are needed.
 */
#include "model/CVGroupPasteboard.h"

#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVImportGroup.h"
#include "model/CVImportService.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVTagBundle.h"
#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "util/CVLinkParts.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

QString uriString(const CVGroup* group)
{
    return group->objectID().URIRepresentationString();
}

CVGroup* groupWithURIString(const QString& string)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const auto coordinator = manager.openPersistentStoreCoordinator();
    platform::ManagedObjectContext* context = manager.openManagedObjectContext();
    if (!coordinator || !context || string.isEmpty())
        return nullptr;
    // A temporary ID counts as "no such object" and ends the lookup before the context is asked.
    const platform::ManagedObjectID id = coordinator->managedObjectIDForURIRepresentation(QUrl(string));
    if (id.isTemporaryID())
        return nullptr;
    // The cast also gives null when the URI names an object that is not a group, so callers have
    // one failure value to test.
    return dynamic_cast<CVGroup*>(context->existingObjectWithID(id));
}

} // namespace

QUrl CVGroupPasteboard::linkURL(const CVGroup* group)
{
    const platform::PersistentStore* store = CVLibraryManager::sharedManager().persistentStore();
    if (!group || !store)
        return QUrl();
    return CVLinkParts::objectLinkURL(QStringLiteral("x-corvale-group"), store->identifier(), group->linkIdentifier());
}

bool CVGroupPasteboard::writeToPasteboard(const CVGroup* group, Contents& contents)
{
    if (!group)
        return false;
    contents.data.insert(CVGroupPboardType, uriString(group));
    contents.data.insert(FilesPromisePboardType, QVariantList{FolderFileType});
    return true;
}

CVGroup* CVGroupPasteboard::groupFromPasteboard(const Contents& contents)
{
    // A missing entry reads as an invalid QVariant and then as an empty string, which the lookup
    // answers with null.
    return groupWithURIString(contents.data.value(CVGroupPboardType).toString());
}

CVGroupPasteboard::Contents CVGroupPasteboard::groupLink(const CVGroup* group)
{
    Contents contents;
    contents.types = {CVGroupLinkPboardType, CVWebURLsWithTitlesPboardType, PublicURLType, PublicURLNameType, URLPboardType, StringPboardType};
    const QString link = linkURL(group).toString();
    // Two parallel lists, links first and titles second: index 0 of one belongs to index 0 of the
    // other. A null group still gets every type, with an empty link and title.
    contents.data.insert(CVWebURLsWithTitlesPboardType, QVariantList{QVariantList{link}, QVariantList{group ? group->name() : QString()}});
    contents.data.insert(URLPboardType, link);
    contents.data.insert(PublicURLNameType, group ? group->name() : QString());
    contents.data.insert(PublicURLType, link);
    contents.data.insert(StringPboardType, link);
    return contents;
}

CVGroupPasteboard::Contents CVGroupPasteboard::writeGroups(const QList<CVGroup*>& groups)
{
    QVariantList uris;
    QStringList tagNames;
    for (CVGroup* group : groups) {
        if (!group)
            continue;
        // The kind code, not the class, decides whether a bundle is expanded; a CVTagBundle with
        // another code falls through and is written under its own URI. For a bundle holding tags A
        // and B followed by a folder F, the URIs are those of A, B and F, and the text is "A,B".
        if (group->groupType() == CVTagBundleGroupType) {
            if (auto* bundle = dynamic_cast<CVTagBundle*>(group))
                for (CVGroup* tag : bundle->tags()) {
                    uris << uriString(tag);
                    tagNames << tag->name();
                }
            continue;
        }
        uris << uriString(group);
        if (group->groupType() == CVTagGroupType)
            tagNames << group->name();
    }
    Contents contents;
    contents.types << CVGroupsPboardType;
    bool promise = false;
    // The test looks at the list as passed in, not at the URIs gathered: a bundle with one tag
    // yields one URI but no folder promise, and a null entry still counts towards the size.
    if (groups.size() == 1 && groups.first() && groups.first()->groupType() != CVTagBundleGroupType) {
        const auto* folder = dynamic_cast<const CVFolder*>(groups.first());
        promise = !folder || folder->folderExists();
    }
    if (promise)
        contents.types << FilesPromisePboardType;
    // The order of declaration lives in types alone, because data is a map sorted by key. Each
    // optional type is declared under the same condition that later stores its data.
    if (!tagNames.isEmpty())
        contents.types << StringPboardType;
    contents.data.insert(CVGroupsPboardType, uris);
    if (promise)
        contents.data.insert(FilesPromisePboardType, QVariantList{FolderFileType});
    if (!tagNames.isEmpty())
        contents.data.insert(StringPboardType, tagNames.join(QLatin1Char(',')));
    return contents;
}

QList<CVGroup*> CVGroupPasteboard::groupsFromPasteboard(const Contents& contents)
{
    QList<CVGroup*> groups;
    // Order is kept and URIs that no longer resolve are dropped, so the result can be shorter than
    // the stored list.
    for (const QVariant& uri : contents.data.value(CVGroupsPboardType).toList())
        if (CVGroup* group = groupWithURIString(uri.toString()))
            groups << group;
    return groups;
}

int CVGroupPasteboard::dragOperation(const Contents& contents, const QStringList& types)
{
    QString type;
    // The caller's order decides, not the order in contents. Only the first offered type is
    // judged: an item link listed ahead of file names refuses the drop even when both are present.
    for (const QString& candidate : types)
        if (contents.offers(candidate)) {
            type = candidate;
            break;
        }
    if (type.isEmpty() || type == CVItemLinkPboardType)
        return None;
    if (type == FilenamesPboardType) {
        const QString libraryFolder = QFileInfo(CVLibraryManager::sharedManager().libraryFilename()).absolutePath();
        for (const QVariant& value : contents.data.value(FilenamesPboardType).toList()) {
            const QString path = value.toString();
            // The prefix is tested both ways: the first catches a path inside the library folder,
            // the second a path that contains it. Both come before the directory test, so a folder
            // holding the library is refused and not answered with CopyMove.
            if (HSExtensions::pathHasPrefix(path, libraryFolder) || HSExtensions::pathHasPrefix(libraryFolder, path))
                return None;
            if (QFileInfo(path).isDir())
                return CopyMove;
        }
        // Reached when no path was refused or a directory. A plain file followed by a directory
        // outside the library gives 17; two such plain files give 19.
        return CopyLinkMove;
    }
    return None;
}

QString CVGroupPasteboard::makePromisedFilesFolder(QString* importToken, platform::Error* error)
{
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = CVLibraryManager::sharedManager().libraryImportsFolderPath() + QLatin1Char('/') + token;
    // mkpath also creates missing parents, so the imports folder need not exist beforehand.
    if (!QDir().mkpath(path)) {
        const platform::Error failure = platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), 513,
                                                              QStringLiteral("The folder could not be made."));
        util::logLine(platform::formatString(QStringLiteral("Unable to create import directory at path %@: %@"), path,
                                             failure.description()));
        platform::setError(error, failure);
        return QString();
    }
    // The token is handed out only on success; after a failure the caller's string is unchanged
    // and the empty return value is the signal.
    if (importToken)
        *importToken = token;
    return path;
}

QStringList CVGroupPasteboard::promisedFilePaths(const QStringList& names, const QString& folder)
{
    QStringList paths;
    for (const QString& name : names) {
        // A drag source names the files: only the last component, made safe, is ever joined to the folder.
        const QString component = HSExtensions::stringSanitizedForFileName(QFileInfo(name).fileName());
        // Tested after sanitising, since that step may itself change the name. "../../a.pdf" has
        // already been cut to "a.pdf" by fileName(), while a name ending in a slash has no last
        // component. Rejected names leave no gap, so results cannot be matched to names by index.
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            continue;
        const QString path = folder + QLatin1Char('/') + component;
        if (HSExtensions::isPathInsideFolder(path, folder))
            paths << path;
    }
    return paths;
}

bool CVGroupPasteboard::isAcceptableWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QList<CVItem*> CVGroupPasteboard::addFilePromise(CVGroup* group,
                                                 const std::function<QStringList(const QString& folder)>& writePromisedFiles,
                                                 bool showImportOptions)
{
    // Checked before the folder is made, so a call that cannot proceed leaves nothing on disk.
    if (!group || !writePromisedFiles)
        return {};
    QString token;
    const QString folder = makePromisedFilesFolder(&token);
    if (folder.isEmpty())
        return {};
    CVImportService::PromisedFiles request;
    request.targetGroup = group;
    request.importToken = token;
    request.showImportOptions = showImportOptions;
    // The callback runs once, here, and needs the folder to exist already. The request carries
    // bare file names plus the token, not full paths.
    for (const QString& path : promisedFilePaths(writePromisedFiles(folder), folder))
        request.expectedFilenames << QFileInfo(path).fileName();
    if (request.expectedFilenames.isEmpty()) {
        // Nothing was promised: the folder made for it goes again.
        QDir(folder).removeRecursively();
        return {};
    }
    return CVImportService::shared().importPromisedFiles(request);
}

bool CVGroupPasteboard::addWebLinkDownload(CVGroup* group, const QUrl& url, int webLinkAction)
{
    if (!group || !isAcceptableWebLink(url))
        return false;
    // Every value other than WebPDF is treated as a web archive.
    const auto action = webLinkAction == CVImportService::WebPDF ? CVImportService::WebPDF : CVImportService::WebArchive;
    return CVImportService::shared().downloadWebLink(url, group, action);
}

int CVGroupPasteboard::importDataTypeForItems(const QList<CVItem*>& items)
{
    if (items.isEmpty())
        return CVImportGroup::FileDataType;
    // The first item sets the type the others must match, so one differing item makes the whole
    // batch count as files. The pointers must not be null.
    const int dataType = CVImportGroup::dataTypeForItemType(items.first()->itemType());
    for (CVItem* item : items)
        if (CVImportGroup::dataTypeForItemType(item->itemType()) != dataType)
            return CVImportGroup::FileDataType;
    // Items that all map to 0 agree with each other and pass the loop, so the 0 is turned into the
    // file type here.
    return dataType == 0 ? int(CVImportGroup::FileDataType) : dataType;
}

CVImportGroup* CVGroupPasteboard::addImportedItems(CVGroup* group, const QList<CVItem*>& items, int dataType)
{
    if (!group || items.isEmpty())
        return nullptr;
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    CVLibraryGroup* libraryGroup = library ? library->libraryGroup() : nullptr;
    // The library group is filled before the target and skipped when it is the target, so the
    // items are not added to it twice. Without an open library only the target receives them.
    if (libraryGroup && group != libraryGroup)
        libraryGroup->addItems(items);
    group->addItems(items);
    CVImportGroup* importGroup = CVImportGroup::importGroupWithDataType(dataType == 0 ? 1 : dataType, items);
    // Posted last, after both groups were given the items and the import group exists, so
    // observers can look at all of them.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVItemsImportedFromPasteboardNotification, importGroup);
    return importGroup;
}
