/*
 * Carries out scripting commands that arrive as a method name with a list of arguments, and
 * answers each with a value or an error. CVScriptCommands::perform picks a handler, which resolves
 * object paths to library objects, checks its input and then acts. Imports fill a CVImportInfo and
 * start it, exports are queued as a copy job, and the rest change the library's objects directly.
 * Changes made here are written by finishChange, which flushes the context and saves the library.
 * The library and its context are the shared state, fetched from the manager at each use.
 */
#include "exchange/CVScriptCommands.h"

#include "exchange/CVLibraryImportPanel.h"
#include "platform/ui/app/Application.h"

#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileExportJob.h"
#include "exchange/CVImportInfo.h"
#include "exchange/CVImportPathCheck.h"
#include "exchange/CVScriptingModel.h"
#include "model/CVFolder.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVNote.h"
#include "model/CVRootFolder.h"
#include "model/CVTag.h"
#include "model/CVTrashFolder.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QColor>
#include <QDBusObjectPath>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

using platform::ScriptingReply;

namespace {

// Names from the program's other parts, by value: the notifications that follow a script's new items.
const QString WebLinkImportDidEndNotification = QStringLiteral("CVWebLinkImportDidEndNotification");
// These two settings supply the choice when a script leaves out fileImportOperationType or
// webLinkImportType.
const QString DefaultFileImportActionKey = QStringLiteral("DefaultFileImportAction");
const QString DefaultWebLinkDragActionKey = QStringLiteral("DefaultWebLinkDragAction");
// The two numbers belong to different scales: this one goes to importGroupWithItemType, the next
// to importGroupWithDataType.
constexpr int BookmarkItemType = 6;
constexpr int NoteDataType = 2;

// Refusals by the handlers share one error name, so a script can tell them apart by the message
// alone.
ScriptingReply failure(const QString& message) { return ScriptingReply::error(CVScriptingModel::CommandError, message); }
ScriptingReply success() { return ScriptingReply::value(true); }

// Nothing is kept between calls, so a command works on whichever library the manager holds at that
// moment.
CVLibraryManager& manager() { return CVLibraryManager::sharedManager(); }
CVLibrary* library() { return manager().library(); }
platform::ManagedObjectContext* context() { return manager().managedObjectContext(); }

// Callers test for null and cast the result to the kind they need, so a path to an object of the
// wrong kind fails just like one that leads nowhere.
CVLibraryObject* objectAt(const QDBusObjectPath& path) { return CVScriptingModel::objectAtPath(path.path()); }

// A script's name of a property: the first letter may be small ("name", "tagString").
QString propertyName(const QString& key) { return key.isEmpty() ? key : key.left(1).toUpper() + key.mid(1); }

// Tests the stored type, not whether a conversion would work: the text "3" and the boolean true
// are refused although QVariant could turn both into numbers.
bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Short: case QMetaType::UShort: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// A double is refused even when it is whole, so 2.0 does not pass for the choice 2.
bool isInteger(const QVariant& value) { return isNumber(value) && value.metaType().id() != QMetaType::Double; }

// The options every import takes, read from the command's options; an empty answer or the error.
struct ImportOptions {
    // Empty means the script gave no choice, which differs from 0, a real choice (copy here,
    // bookmark below). The importers then fall back to the user's setting.
    std::optional<int> operation;
    std::optional<int> webAction;
    // Null when not given; applyOptions then puts the library group in its place.
    CVGroup* targetGroup = nullptr;
    double rating = 0;
    CVLabel* label = nullptr;
    QString comments;
    QStringList tagNames;
    QString name;
};

// Returns an empty string on success and otherwise the message for the first bad option, in the
// map's key order. By then read may be partly filled, so callers drop it on an error. The web flag
// decides which type key is known and whether "name" is allowed.
QString readImportOptions(const QVariantMap& options, bool web, ImportOptions* read)
{
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        if (key == QLatin1String(web ? "webLinkImportType" : "fileImportOperationType")) {
            // The range is tested in 64 bits before the value is narrowed: 4294967297 is refused
            // here, while cut to an int first it would pass as 1.
            if (!isInteger(value) || value.toLongLong() < 0 || value.toLongLong() > 2)
                return web ? QStringLiteral("The web link import type must be 0 (bookmark), 1 (web archive) or 2 (PDF).")
                           : QStringLiteral("The file import operation must be 0 (copy), 1 (link) or 2 (move).");
            (web ? read->webAction : read->operation) = int(value.toLongLong());
        } else if (key == QLatin1String("targetGroup")) {
            if (value.metaType() != QMetaType::fromType<QDBusObjectPath>())
                return QStringLiteral("The target group must be an object path.");
            // The cast gives null both for a missing object and for one that is not a group, so
            // one message covers the two cases.
            auto* group = dynamic_cast<CVGroup*>(objectAt(value.value<QDBusObjectPath>()));
            if (!group)
                return QStringLiteral("There is no group at %1.").arg(value.value<QDBusObjectPath>().path());
            read->targetGroup = group;
        } else if (key == QLatin1String("rating")) {
            // NaN has to be stopped here, because std::clamp would hand it back unchanged. Finite
            // values outside the range are accepted and pulled in: 7.5 becomes 5 and -1 becomes 0.
            if (!isNumber(value) || !std::isfinite(value.toDouble()))
                return QStringLiteral("The rating must be a number.");
            read->rating = std::clamp(value.toDouble(), 0.0, 5.0);
        } else if (key == QLatin1String("label")) {
            if (value.metaType() != QMetaType::fromType<QDBusObjectPath>())
                return QStringLiteral("The label must be an object path.");
            auto* label = dynamic_cast<CVLabel*>(objectAt(value.value<QDBusObjectPath>()));
            if (!label)
                return QStringLiteral("There is no label at %1.").arg(value.value<QDBusObjectPath>().path());
            read->label = label;
        } else if (key == QLatin1String("comments") || key == QLatin1String("tagsString") || (web && key == QLatin1String("name"))) {
            if (value.metaType() != QMetaType::fromType<QString>())
                return QStringLiteral("The option %1 must be a text.").arg(key);
            if (key == QLatin1String("comments")) {
                read->comments = value.toString();
            } else if (key == QLatin1String("name")) {
                read->name = value.toString();
            } else {
                // Blank pieces are dropped and the others trimmed, so "red, , blue" gives the two
                // names "red" and "blue".
                for (const QString& piece : value.toString().split(QLatin1Char(',')))
                    if (const QString name = piece.trimmed(); !name.isEmpty())
                        read->tagNames.append(name);
            }
        } else {
            // An unknown key ends the command, so a mistyped option does not pass unnoticed. A
            // "name" given to a file import ends here too.
            return QStringLiteral("Unknown option %1.").arg(key);
        }
    }
    return QString();
}

// Writes all five values, given or not, so it must run before performImport and before anything
// reads the request's target group. A target that cannot take new items is replaced by the library
// group without an error.
void applyOptions(CVImportInfo& request, const ImportOptions& options)
{
    CVGroup* target = options.targetGroup;
    request.setTargetGroup(target && target->canAcceptNewItems() ? target : library()->libraryGroup());
    request.setRating(options.rating);
    request.setLabel(options.label);
    request.setComments(options.comments);
    request.setTagNames(options.tagNames);
}

// A path a script names (a plain path or a file URL), as an absolute clean path; empty when it is neither.
QString scriptPath(const QString& given)
{
    // The prefix is matched in small letters, and a file URL must be valid and local. Either form
    // is then cleaned, so "/tmp/a/../b" becomes "/tmp/b"; symbolic links stay unresolved. A
    // relative path gives the empty string, since it has no meaning without the script's working
    // folder.
    if (given.startsWith(QLatin1String("file:"))) {
        const QUrl url(given);
        return url.isValid() && url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
    }
    return QDir::isAbsolutePath(given) ? QDir::cleanPath(given) : QString();
}

// Why the file may not be imported, or an empty string.
QString refusalForFile(const QString& given, const QString& path)
{
    // An empty path is scriptPath's sign for unusable input, so it is answered before the file
    // system is asked. The messages quote given, the script's own spelling, not the cleaned path.
    if (path.isEmpty())
        return QStringLiteral("The file %1 cannot be imported: give an absolute path or a file URL.").arg(given);
    const QFileInfo info(path);
    // QFileInfo follows links, so a link whose target is gone counts as missing.
    if (!info.exists())
        return QStringLiteral("The file %1 cannot be imported: there is no file at that path.").arg(given);
    // This leaves out sockets, pipes and devices, which exist but cannot be copied as documents.
    if (!info.isFile() && !info.isDir())
        return QStringLiteral("The file %1 cannot be imported: it is neither a file nor a folder.").arg(given);
    const CVImportPathCheck::Refusal refusal = CVImportPathCheck::refusalForPath(path, manager().libraryFolderPath());
    if (refusal != CVImportPathCheck::Refusal::None)
        return QStringLiteral("The file %1 cannot be imported: %2.").arg(given, CVImportPathCheck::logReason(refusal));
    return QString();
}

// Works in two stages: all paths and options are checked first, then one request is filled and
// started. A single refused file therefore stops the whole command before anything is imported.
ScriptingReply importFiles(const QStringList& files, const QVariantMap& options)
{
    if (files.isEmpty())
        return failure(QStringLiteral("No files specified."));
    QStringList paths;
    for (const QString& given : files) {
        const QString path = scriptPath(given);
        if (const QString refusal = refusalForFile(given, path); !refusal.isEmpty())
            return failure(refusal);
        paths.append(path);
    }
    // Options are read before the file type is looked at, so a bad option is an error for a
    // library's property list as well.
    ImportOptions read;
    if (const QString error = readImportOptions(options, false, &read); !error.isEmpty())
        return failure(error);
    // A library's property list goes to the library import's sheet on the library window.
    if (QFileInfo(paths.first()).suffix() == CVLibraryManager::CVLibraryXMLFileType) {
        CVLibraryImportPanel::sharedImportPanel().showSheetOnWindowToImportXMLLibraryAtPath(
            platform::Application::sharedApplication().mainWindow(), paths.first());
        return success();
    }
    auto request = CVImportInfo::importInfoWithType(CVImportInfo::Files);
    request->setFilenames(paths);
    int operation = read.operation.value_or(int(platform::UserDefaults::standardUserDefaults().integerForKey(DefaultFileImportActionKey)));
    // A value from the script has already passed the same test, so this can only catch an odd
    // number in the stored setting, which then counts as copy.
    if (operation < 0 || operation > 2)
        operation = 0;
    // A folder cannot be linked. One folder among the paths turns the link into a copy for the
    // whole request, because the operation is set once for all files, even when the script asked
    // for linking itself.
    if (operation == 1 && std::any_of(paths.cbegin(), paths.cend(), [](const QString& path) { return QFileInfo(path).isDir(); }))
        operation = 0;
    request->setFileImportOperationType(operation);
    applyOptions(*request, read);
    request->performImport();
    return success();
}

// Checks run from cheap to detailed: empty, length, syntax, scheme and host, then the options. A
// bookmark is created right here and given to the request, while a web archive or PDF is left to
// performImport.
ScriptingReply importURL(const QString& text, const QVariantMap& options)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return failure(QStringLiteral("No URL specified."));
    // The limit applies to the trimmed text and comes before parsing, so an oversized text never
    // reaches QUrl.
    if (trimmed.size() > CVScriptCommands::MaximumURLLength)
        return failure(QStringLiteral("The address is too long: give one of at most %1 characters.").arg(CVScriptCommands::MaximumURLLength));
    // Strict mode refuses a malformed address where the tolerant default would repair it. A bare
    // host name still parses, as a relative path without a scheme, which is why the scheme is
    // tested as well.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return failure(QStringLiteral("Invalid URL specified."));
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return failure(QStringLiteral("Only http and https addresses can be imported."));
    ImportOptions read;
    if (const QString error = readImportOptions(options, true, &read); !error.isEmpty())
        return failure(error);
    auto request = CVImportInfo::importInfoWithType(CVImportInfo::WebLink);
    request->setWebContentURL(url);
    int action = read.webAction.value_or(int(platform::UserDefaults::standardUserDefaults().integerForKey(DefaultWebLinkDragActionKey)));
    // As with files, only the stored setting can be out of range here; it then counts as a
    // bookmark.
    if (action < 0 || action > 2)
        action = CVImportInfo::Bookmark;
    request->setWebLinkImportAction(action);
    applyOptions(*request, read);
    // A name of blanks counts as no name, so the request gets none and a bookmark is called after
    // the host.
    const QString name = read.name.trimmed();
    if (!name.isEmpty())
        request->setSingleItemName(name);
    if (action == CVImportInfo::Bookmark) {
        // The group is read back from the request, which works because applyOptions has already
        // chosen one that takes new items.
        CVItem* bookmark = CVItem::bookmarkItemWithName(name.isEmpty() ? url.host() : name, url, request->targetGroup());
        if (!bookmark)
            return failure(QStringLiteral("An error occurred creating the bookmark."));
        // The bookmark is handed over and announced before performImport runs, so the request
        // already holds its item when it starts.
        request->setCreatedItems({bookmark});
        CVImportGroup* group = CVImportGroup::importGroupWithItemType(BookmarkItemType, {bookmark});
        platform::NotificationCenter::defaultCenter().postNotificationName(WebLinkImportDidEndNotification, group);
    }
    request->performImport();
    CVScriptCommands::finishChange();
    return success();
}

// The properties given for a new object, checked against what its kind may be set (required ones apart).
QString checkedProperties(const QString& className, const QVariantMap& given, QVariantMap* properties)
{
    // Both spellings of a key land on one entry. Given "Name" and "name", the map visits the
    // capital first, so the value of "name" replaces it. Nothing is set here, as the object does
    // not exist yet.
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        const QString name = propertyName(it.key());
        if (!CVScriptingModel::isSettablePropertyOfClass(className, name))
            return QStringLiteral("The property %1 cannot be set.").arg(it.key());
        properties->insert(name, it.value());
    }
    return QString();
}

// Stops at the first value that is refused and leaves the earlier ones set. The properties in
// skipped are those the caller has already set itself.
QString setProperties(CVLibraryObject* object, const QVariantMap& properties, const QStringList& skipped)
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        if (!skipped.contains(it.key()))
            if (const QString error = CVScriptingModel::setObjectProperty(object, it.key(), it.value()); !error.isEmpty())
                return error;
    return QString();
}

// Empties the whole undo stack, not just the last step. Pending changes are processed first, so
// that undo steps registered while doing so are removed too.
void clearUndo()
{
    context()->processPendingChanges();
    if (platform::UndoManager* undo = context()->undoManager())
        undo->removeAllActions();
}

// Makes one object of the named class and answers its path. Tests of name, text, colour and
// duplicates come before the object is created, so a refusal at that stage leaves nothing behind.
// Properties are set afterwards; if one fails, the object stays and the reply is an error saying
// that it was made.
ScriptingReply make(const QString& className, const QDBusObjectPath& at, const QVariantMap& given, const QVariant& data)
{
    const QString kind = className.trimmed().toLower();
    // An object path on D-Bus cannot be empty, so "/" stands for no location. Any other path must
    // lead to an object.
    CVLibraryObject* location = at.path() == QLatin1String("/") ? nullptr : objectAt(at);
    if (at.path() != QLatin1String("/") && !location)
        return failure(QStringLiteral("There is no object at %1.").arg(at.path()));
    QVariantMap properties;
    if (kind == QLatin1String("note")) {
        if (const QString error = checkedProperties(kind, given, &properties); !error.isEmpty())
            return failure(error);
        // The stored type must be text: a number sent as data is refused, not converted.
        if (data.metaType() != QMetaType::fromType<QString>())
            return failure(QStringLiteral("Note text is not plain text."));
        const QString text = data.toString();
        if (text.isEmpty())
            return failure(QStringLiteral("No note text specified in \"with data\" parameter."));
        // A location that is no group, or one that takes no new items, is passed over for the
        // library group without an error.
        auto* group = dynamic_cast<CVGroup*>(location);
        CVNote* note = CVNote::noteWithString(text, group && group->canAcceptNewItems() ? group : library()->libraryGroup());
        if (!note)
            return failure(QStringLiteral("An error occurred creating the note."));
        // The error is held back until the note is announced and saved, because the note already
        // exists by now.
        const QString error = setProperties(note, properties, {});
        CVImportGroup* imported = CVImportGroup::importGroupWithDataType(NoteDataType, {note});
        platform::NotificationCenter::defaultCenter().postNotificationName(CVGroupPasteboard::CVItemsImportedFromPasteboardNotification,
                                                                          imported);
        // Of the four kinds, only a note empties the undo stack.
        clearUndo();
        CVScriptCommands::finishChange();
        if (!error.isEmpty())
            return failure(QStringLiteral("The note was made, but: %1").arg(error));
        return ScriptingReply::value(QVariant::fromValue(CVScriptingModel::pathForObject(note)));
    }
    if (kind == QLatin1String("group") || kind == QLatin1String("folder") || kind == QLatin1String("label")) {
        if (const QString error = checkedProperties(kind, given, &properties); !error.isEmpty())
            return failure(error);
    } else {
        return failure(QStringLiteral("Objects of the class \"%1\" cannot be made: make a note, group, folder or label.").arg(className));
    }
    // A name that is not text counts as missing: the number 5 gets the same answer as no name at
    // all.
    const QVariant nameValue = properties.value(QStringLiteral("Name"));
    const QString name = nameValue.metaType() == QMetaType::fromType<QString>() ? nameValue.toString().trimmed() : QString();
    CVLibrary* lib = library();
    if (kind == QLatin1String("group")) {
        if (name.isEmpty())
            return failure(QStringLiteral("No name specified for new group."));
        auto* group = dynamic_cast<CVItemGroup*>(context()->insertNewObjectForEntityForName(QStringLiteral("ItemGroup")));
        if (!group)
            return failure(QStringLiteral("An error occurred creating the group."));
        group->setName(name);
        // Name is skipped because the trimmed one is already set; setting it again would bring the
        // script's outer blanks back.
        const QString error = setProperties(group, properties, {QStringLiteral("Name")});
        lib->addGroupsObject(group);
        CVScriptCommands::finishChange();
        if (!error.isEmpty())
            return failure(QStringLiteral("The group was made, but: %1").arg(error));
        return ScriptingReply::value(QVariant::fromValue(CVScriptingModel::pathForObject(group)));
    }
    if (kind == QLatin1String("folder")) {
        if (name.isEmpty())
            return failure(QStringLiteral("No name specified for new folder."));
        // The root folder steps in for a location that is no folder, takes no new items or is the
        // trash.
        auto* parent = dynamic_cast<CVFolder*>(location);
        if (!parent || !parent->canAcceptNewItems() || parent->isTrashFolder())
            parent = lib->rootFolder();
        // Names need to be unique within one parent only; the same name may exist elsewhere in the
        // tree.
        if (parent->folderWithName(name))
            return failure(QStringLiteral("A folder with that name already exists."));
        // Asked before the insert, since a name of which sanitizing leaves nothing could not name
        // a directory.
        if (HSExtensions::stringSanitizedForFileName(name).isEmpty())
            return failure(QStringLiteral("\"%1\" cannot be the name of a folder.").arg(name));
        auto* folder = dynamic_cast<CVFolder*>(context()->insertNewObjectForEntityForName(QStringLiteral("Folder")));
        if (!folder)
            return failure(QStringLiteral("An error occurred creating the folder."));
        // The directory is made by the name's change, so the folder needs its parent first.
        parent->addFoldersObject(folder);
        folder->setName(name);
        const QString error = setProperties(folder, properties, {QStringLiteral("Name")});
        // Only folders directly under the root join the library's own list of groups; a nested one
        // is reached through its parent.
        if (parent == lib->rootFolder())
            lib->addGroupsObject(folder);
        CVScriptCommands::finishChange();
        if (!error.isEmpty())
            return failure(QStringLiteral("The folder was made, but: %1").arg(error));
        return ScriptingReply::value(QVariant::fromValue(CVScriptingModel::pathForObject(folder)));
    }
    // Only a label can get this far, as other classes were refused above and the group and folder
    // branches return.
    if (name.isEmpty())
        return failure(QStringLiteral("No name specified for new label."));
    const QVariant colorValue = properties.value(QStringLiteral("Color"));
    if (!colorValue.isValid() || colorValue.toString().isEmpty())
        return failure(QStringLiteral("No color specified for new label."));
    // QColor also understands colour names, so "red" works as well as "#ff0000".
    const QColor color(colorValue.toString());
    if (!color.isValid())
        return failure(QStringLiteral("%1 is not a colour: give one as #rrggbb.").arg(colorValue.toString()));
    auto* label = dynamic_cast<CVLabel*>(context()->insertNewObjectForEntityForName(QStringLiteral("Label")));
    if (!label)
        return failure(QStringLiteral("An error occurred creating the label."));
    label->setName(name);
    label->setColor(color);
    // Color is skipped beside Name, since both were set from the values checked above.
    const QString error = setProperties(label, properties, {QStringLiteral("Name"), QStringLiteral("Color")});
    lib->addLabelsObject(label);
    CVScriptCommands::finishChange();
    if (!error.isEmpty())
        return failure(QStringLiteral("The label was made, but: %1").arg(error));
    return ScriptingReply::value(QVariant::fromValue(CVScriptingModel::pathForObject(label)));
}

// A single group is exported as a whole into a new folder named after it; any other list is
// exported as loose items straight into the destination. The reply comes once the job is queued
// and says nothing about how the copying goes.
ScriptingReply exportObjects(const QList<QDBusObjectPath>& objects, const QString& destination)
{
    const QString folder = scriptPath(destination);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return failure(QStringLiteral("Destination must be a folder."));
    if (manager().isPathInsideLibraryFolder(folder))
        return failure(QStringLiteral("Items cannot be exported into the library's own folder."));
    std::shared_ptr<CVFileExportJob> job;
    auto* group = objects.size() == 1 ? dynamic_cast<CVGroup*>(objectAt(objects.first())) : nullptr;
    if (group) {
        const QString name = HSExtensions::stringSanitizedForFileName(group->name());
        const QString groupFolder = QDir(folder).filePath(name);
        // The empty name is tested first, because it would make groupFolder the destination
        // itself.
        if (name.isEmpty() || !platform::FileManager::defaultManager().createDirectory(groupFolder, true))
            return failure(QStringLiteral("Unable to create export folder."));
        job = CVFileExportJob::exportJobForGroup(group, groupFolder);
    } else {
        QList<CVItem*> items;
        // Paths that do not lead to an item are skipped, including groups in a longer list. If
        // none remains, job stays null and the command fails below.
        for (const QDBusObjectPath& path : objects)
            if (auto* item = dynamic_cast<CVItem*>(objectAt(path)))
                items.append(item);
        if (!items.isEmpty())
            job = CVFileExportJob::exportJobForItems(items, folder);
    }
    if (!job)
        return failure(QStringLiteral("Nothing to export."));
    CVFileCopyManager::sharedManager().addJob(job);
    return success();
}

// The trash is let past the first test whatever canAcceptNewItems says, so adding items to it is
// how a script throws them away.
ScriptingReply addItemsToGroup(const QList<CVItem*>& items, CVGroup* group)
{
    if (group->groupType() != CVTrashFolderGroupType && !group->canAcceptNewItems())
        return failure(QStringLiteral("You cannot add items to the group \"%1\".").arg(group->name()));
    if (auto* folder = dynamic_cast<CVFolder*>(group)) {
        // An item has one folder at a time, so adding means moving, and items already there are
        // left alone. The first failed move ends the loop; those moved before it stay moved.
        for (CVItem* item : items)
            if (item->folder() != folder && !item->moveToFolder(folder))
                return failure(QStringLiteral("Unable to move item with name %1 and id %2 to folder.").arg(item->name(), item->identifier()));
        return success();
    }
    for (CVItem* item : items) {
        // Joining an ordinary group leaves the item's folder as it is, except in the trash: there
        // the item is taken out first, or it would be in the group and thrown away at once.
        if (item->folder() && item->folder()->isTrashFolder() && !item->moveToFolder(nullptr))
            return failure(QStringLiteral("Unable to move item with id %1 from Trash folder.").arg(item->identifier()));
        group->addItemsObject(item);
    }
    return success();
}

// What removing means depends on the group, and the order of the tests matters. The trash deletes
// for good and must come before the folder test, because it is a folder too. Other folders let the
// item go, ordinary groups drop the membership, and whatever is left, the library group included,
// sends the item to the trash.
ScriptingReply removeItemsFromGroup(const QList<CVItem*>& items, CVGroup* group)
{
    if (group->groupType() == CVTrashFolderGroupType) {
        // Deleted for good: the files first (inside the library folder only), then the objects.
        platform::FileManager& files = platform::FileManager::defaultManager();
        for (CVItem* item : items) {
            const QString path = item->libraryAbsoluteFilename();
            platform::Error error;
            // A file outside the library folder is left on disk, and only its item goes. A failed
            // removal is logged and does not keep the item from being deleted.
            if (!path.isEmpty() && manager().isPathInsideLibraryFolder(path) && files.fileExists(path) && !files.removeItem(path, &error))
                util::logLine(QStringLiteral("Unable to remove file from trash: %1 error: %2").arg(path, error.localizedDescription()));
            // Folder and group links are cut on all items before the first object is deleted, so
            // no container still lists an item that is gone.
            item->setFolder(nullptr);
            item->removeGroups(item->groups());
        }
        for (CVItem* item : items)
            context()->deleteObject(item);
        // Undo could bring back the objects but not their files, so the earlier steps are dropped.
        clearUndo();
        return success();
    }
    if (dynamic_cast<CVFolder*>(group)) {
        // Items that lie in another folder are skipped without an error.
        for (CVItem* item : items)
            if (item->folder() == group && !item->moveToFolder(nullptr))
                return failure(QStringLiteral("Unable to move item with id %1 out of its folder.").arg(item->identifier()));
        return success();
    }
    // The library group is kept out by its type, since an item cannot leave it and stay in the
    // library; it goes on to the trash below.
    if (group->canAcceptNewItems() && group->groupType() != CVLibraryGroupType) {
        group->removeItems(items);
        return success();
    }
    CVTrashFolder* trash = library()->trashFolder();
    for (CVItem* item : items)
        if (item->folder() != trash && !item->moveToFolder(trash))
            return failure(QStringLiteral("Unable to move item with id %1 to the Trash folder.").arg(item->identifier()));
    return success();
}

// All paths are resolved before anything changes, so one unknown path leaves the library as it
// was. The first object then decides whether the list is read as tags or as items, and objects of
// the other kind are passed over.
ScriptingReply addOrRemove(bool adding, const QList<QDBusObjectPath>& paths, const QDBusObjectPath& containerPath)
{
    QList<CVLibraryObject*> objects;
    for (const QDBusObjectPath& path : paths) {
        CVLibraryObject* object = objectAt(path);
        if (!object)
            return failure(QStringLiteral("There is no object at %1.").arg(path.path()));
        objects.append(object);
    }
    CVLibraryObject* container = containerPath.path() == QLatin1String("/") ? nullptr : objectAt(containerPath);
    if (containerPath.path() != QLatin1String("/") && !container)
        return failure(QStringLiteral("There is no object at %1.").arg(containerPath.path()));
    // An empty list gives null here, which fails both casts below and ends in the last error.
    CVLibraryObject* first = objects.value(0);
    if (dynamic_cast<CVTag*>(first)) {
        auto* item = dynamic_cast<CVItem*>(container);
        if (!item)
            return failure(adding ? QStringLiteral("Must specify a corvale item as 'to' parameter when adding tags.")
                                  : QStringLiteral("Must specify a corvale item as 'from' parameter when removing tags."));
        QList<CVTag*> tags;
        // Repeated paths are dropped, so each tag is handled once; the item list below is built
        // the same way.
        for (CVLibraryObject* object : objects)
            if (auto* tag = dynamic_cast<CVTag*>(object); tag && !tags.contains(tag))
                tags.append(tag);
        if (adding) {
            item->addTags(tags);
        } else {
            // Removal works from the tag's side, one tag at a time, so the item's tag text is
            // brought up to date once after the loop.
            for (CVTag* tag : tags)
                tag->removeItemsObject(item);
            item->updateTagsString();
        }
        return success();
    }
    if (dynamic_cast<CVItem*>(first)) {
        auto* group = dynamic_cast<CVGroup*>(container);
        if (!group)
            return failure(adding ? QStringLiteral("Must specify a group as 'to' parameter when adding items.")
                                  : QStringLiteral("Must specify a group as 'from' parameter when removing items."));
        QList<CVItem*> items;
        for (CVLibraryObject* object : objects)
            if (auto* item = dynamic_cast<CVItem*>(object); item && !items.contains(item))
                items.append(item);
        return adding ? addItemsToGroup(items, group) : removeItemsFromGroup(items, group);
    }
    return failure(QStringLiteral("Neither a list of items or a list of tags were specified."));
}

} // namespace

// Does nothing without a context, as when no library is open. Pending changes are processed before
// the save, so that it includes what the command has just done.
void CVScriptCommands::finishChange()
{
    if (platform::ManagedObjectContext* main = context()) {
        main->processPendingChanges();
        manager().saveLibrary();
    }
}

// A missing argument reads as an invalid QVariant, which converts to an empty list, text or map;
// an import without arguments thus gets the handler's own "No files specified." or "No URL
// specified." answer.
ScriptingReply CVScriptCommands::perform(const QString& method, const QVariantList& arguments)
{
    ScriptingReply reply;
    if (method == QLatin1String("ImportFiles"))
        return importFiles(arguments.value(0).toStringList(), arguments.value(1).toMap());
    if (method == QLatin1String("ImportURL"))
        return importURL(arguments.value(0).toString(), arguments.value(1).toMap());
    if (method == QLatin1String("Make"))
        return make(arguments.value(0).toString(), arguments.value(1).value<QDBusObjectPath>(), arguments.value(2).toMap(),
                    arguments.value(3));
    if (method == QLatin1String("Export"))
        return exportObjects(arguments.value(0).value<QList<QDBusObjectPath>>(), arguments.value(1).toString());
    if (method == QLatin1String("Add") || method == QLatin1String("Remove")) {
        reply = addOrRemove(method == QLatin1String("Add"), arguments.value(0).value<QList<QDBusObjectPath>>(),
                            arguments.value(1).value<QDBusObjectPath>());
        // Runs after a failure too: if the third of five moves fails, the first two have already
        // happened and are saved with the library.
        finishChange();
        return reply;
    }
    // The standard D-Bus error name lets a client tell an unknown method from a command that was
    // refused.
    return ScriptingReply::error(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), method);
}
