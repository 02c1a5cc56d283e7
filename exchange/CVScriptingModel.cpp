/*
 * Answers scripts that reach the program over D-Bus, by mapping object paths to library objects
 * and back. The bus wrapper calls in with a path and a name: reads go through property, writes
 * through setProperty, and methods through call, which answers lookups itself and hands other
 * commands to CVScriptCommands. Those three ask busyReason first, and the code behind them relies
 * on it for an open library. No library object is kept between calls: a path carries a kind and an
 * identifier and is resolved anew each time. The static interface tables declare names, types and
 * writability, and must agree with the name comparisons in the handlers.
 */
#include "exchange/CVScriptingModel.h"

#include "exchange/CVItemPasteboard.h"
#include "exchange/CVScriptCommands.h"
#include "exchange/CVSyncOperationSource.h"
#include "model/CVFolder.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "model/CVRatingGroup.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVRootFolder.h"
#include "model/CVSmartGroup.h"
#include "model/CVSyncService.h"
#include "model/CVTag.h"
#include "model/CVTagBundle.h"
#include "model/CVTrashFolder.h"
#include "model/CVUntaggedGroup.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Operation.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "platform/store/StringMatching.h"
#include "util/LogLine.h"

#include <QColor>
#include <QDBusConnection>
#include <QUrl>

#include <cmath>

using platform::ScriptingArgument;
using platform::ScriptingBus;
using platform::ScriptingInterface;
using platform::ScriptingMethod;
using platform::ScriptingProperty;
using platform::ScriptingReply;

namespace {

// These strings do three jobs: they are the middle part of an object's path, the child nodes
// listed under the application, and the start of the lookup method names, which lookup cuts off to
// find the kind. Changing one breaks paths that scripts have stored.
const QString ItemKind = QStringLiteral("Item");
const QString GroupKind = QStringLiteral("Group");
const QString LabelKind = QStringLiteral("Label");
const QString TagKind = QStringLiteral("Tag");
const QString TagBundleKind = QStringLiteral("TagBundle");

// The store's entity of each kind of path.
QString entityForKind(const QString& kind)
{
    if (kind == ItemKind)
        return QStringLiteral("Item");
    if (kind == GroupKind)
        return QStringLiteral("Group");
    if (kind == LabelKind)
        return QStringLiteral("Label");
    if (kind == TagKind)
        return QStringLiteral("Tag");
    if (kind == TagBundleKind)
        return QStringLiteral("TagBundle");
    // An unknown kind gives an empty string. objectAtPath and childNodesAtPath test for it, and
    // that is how a path with a made-up middle part is refused.
    return QString();
}

// The shape shared by the lookups: one string in, one object path out. A failed lookup is answered
// with an error, not with the path "/".
ScriptingMethod lookupMethod(const QString& name)
{
    return {name, {{QStringLiteral("key"), QStringLiteral("s")}}, {{QStringLiteral("object"), QStringLiteral("o")}}};
}

// What the application object offers. A property named here needs its branch in
// applicationProperty. A lookup needs a name made of a kind, "With", and "UniqueID" or "Name",
// because call and lookup work from the name alone; another command whose name held "WithName"
// would be taken for a lookup.
const ScriptingInterface& applicationInterface()
{
    // Built once, at the first call, and kept until the program ends, so the pointers that
    // interfacesOfObject and interfacesAtPath hand out stay valid.
    static const ScriptingInterface interface{
        CVScriptingModel::ApplicationInterface,
        {{QStringLiteral("Items"), QStringLiteral("ao")},
         {QStringLiteral("Groups"), QStringLiteral("ao")},
         {QStringLiteral("Labels"), QStringLiteral("ao")},
         {QStringLiteral("Tags"), QStringLiteral("ao")},
         {QStringLiteral("TagBundles"), QStringLiteral("ao")},
         {QStringLiteral("SelectedItems"), QStringLiteral("ao")},
         {QStringLiteral("SelectedGroups"), QStringLiteral("ao")},
         {QStringLiteral("RootFolder"), QStringLiteral("o")},
         {QStringLiteral("TrashFolder"), QStringLiteral("o")}},
        {lookupMethod(QStringLiteral("ItemWithUniqueID")),
         lookupMethod(QStringLiteral("GroupWithUniqueID")),
         lookupMethod(QStringLiteral("GroupWithName")),
         lookupMethod(QStringLiteral("LabelWithUniqueID")),
         lookupMethod(QStringLiteral("LabelWithName")),
         lookupMethod(QStringLiteral("TagWithUniqueID")),
         lookupMethod(QStringLiteral("TagWithName")),
         lookupMethod(QStringLiteral("TagBundleWithUniqueID")),
         lookupMethod(QStringLiteral("TagBundleWithName")),
         {QStringLiteral("ImportFiles"),
          {{QStringLiteral("files"), QStringLiteral("as")}, {QStringLiteral("options"), QStringLiteral("a{sv}")}},
          {{QStringLiteral("done"), QStringLiteral("b")}}},
         {QStringLiteral("ImportURL"),
          {{QStringLiteral("url"), QStringLiteral("s")}, {QStringLiteral("options"), QStringLiteral("a{sv}")}},
          {{QStringLiteral("done"), QStringLiteral("b")}}},
         {QStringLiteral("Make"),
          {{QStringLiteral("class"), QStringLiteral("s")},
           {QStringLiteral("at"), QStringLiteral("o")},
           {QStringLiteral("properties"), QStringLiteral("a{sv}")},
           {QStringLiteral("data"), QStringLiteral("v")}},
          {{QStringLiteral("object"), QStringLiteral("o")}}},
         {QStringLiteral("Export"),
          {{QStringLiteral("objects"), QStringLiteral("ao")}, {QStringLiteral("destinationPath"), QStringLiteral("s")}},
          {{QStringLiteral("done"), QStringLiteral("b")}}},
         {QStringLiteral("Add"),
          {{QStringLiteral("objects"), QStringLiteral("ao")}, {QStringLiteral("to"), QStringLiteral("o")}},
          {{QStringLiteral("done"), QStringLiteral("b")}}},
         {QStringLiteral("Remove"),
          {{QStringLiteral("objects"), QStringLiteral("ao")}, {QStringLiteral("from"), QStringLiteral("o")}},
          {{QStringLiteral("done"), QStringLiteral("b")}}}}};
    return interface;
}

// The third value, true, marks a property as writable, and setObjectProperty refuses the others. A
// newly writable name also needs a branch there: without one the set would be answered as done and
// change nothing.
const ScriptingInterface& itemInterface()
{
    static const ScriptingInterface interface{CVScriptingModel::ItemInterface,
                                              {{QStringLiteral("Id"), QStringLiteral("s")},
                                               {QStringLiteral("Name"), QStringLiteral("s"), true},
                                               {QStringLiteral("ItemType"), QStringLiteral("i")},
                                               {QStringLiteral("Kind"), QStringLiteral("s")},
                                               {QStringLiteral("Rating"), QStringLiteral("d"), true},
                                               {QStringLiteral("Comments"), QStringLiteral("s"), true},
                                               {QStringLiteral("TagString"), QStringLiteral("s"), true},
                                               {QStringLiteral("Label"), QStringLiteral("o"), true},
                                               {QStringLiteral("Tags"), QStringLiteral("ao")},
                                               {QStringLiteral("Groups"), QStringLiteral("ao")},
                                               {QStringLiteral("Folder"), QStringLiteral("o")},
                                               {QStringLiteral("AbsoluteFileURL"), QStringLiteral("s")},
                                               {QStringLiteral("AbsoluteLibraryURL"), QStringLiteral("s")},
                                               {QStringLiteral("LinkURLString"), QStringLiteral("s")}},
                                              {}};
    return interface;
}

// Shared by the group kinds, labels, tags, bundles and folders among them. Writable here means
// only that a set is attempted: setObjectProperty still refuses a name where canEditName says no,
// and passes over a tag string for the kinds in ignoresTagString.
const ScriptingInterface& groupInterface()
{
    static const ScriptingInterface interface{CVScriptingModel::GroupInterface,
                                              {{QStringLiteral("Id"), QStringLiteral("s")},
                                               {QStringLiteral("Name"), QStringLiteral("s"), true},
                                               {QStringLiteral("GroupType"), QStringLiteral("i")},
                                               {QStringLiteral("Comments"), QStringLiteral("s"), true},
                                               {QStringLiteral("TagString"), QStringLiteral("s"), true},
                                               {QStringLiteral("Items"), QStringLiteral("ao")},
                                               {QStringLiteral("LinkURLString"), QStringLiteral("s")}},
                                              {}};
    return interface;
}

// Comes on top of the group interface for folders. No name may appear in both, since
// propertyOfObject stops at the first interface that has it and property compares names without
// looking at the interface.
const ScriptingInterface& folderInterface()
{
    static const ScriptingInterface interface{CVScriptingModel::FolderInterface,
                                              {{QStringLiteral("Folders"), QStringLiteral("ao")},
                                               {QStringLiteral("Groups"), QStringLiteral("ao")},
                                               {QStringLiteral("Parent"), QStringLiteral("o")},
                                               {QStringLiteral("AbsoluteFileURL"), QStringLiteral("s")},
                                               {QStringLiteral("AutoTagSubfolders"), QStringLiteral("b"), true}},
                                              {}};
    return interface;
}

const ScriptingInterface& labelInterface()
{
    static const ScriptingInterface interface{CVScriptingModel::LabelInterface,
                                              {{QStringLiteral("Color"), QStringLiteral("s"), true}},
                                              {}};
    return interface;
}

const ScriptingInterface& tagBundleInterface()
{
    static const ScriptingInterface interface{CVScriptingModel::TagBundleInterface,
                                              {{QStringLiteral("Tags"), QStringLiteral("ao")}},
                                              {}};
    return interface;
}

// The interfaces add up for a group: a folder answers to the group and the folder interface, a
// label to the group and the label interface, a plain tag to the group interface alone. An item
// has just its own. A null object passes none of the casts and gives an empty list, so callers
// need not test for it.
QList<const ScriptingInterface*> interfacesOfObject(const CVLibraryObject* object)
{
    if (dynamic_cast<const CVItem*>(object))
        return {&itemInterface()};
    QList<const ScriptingInterface*> interfaces;
    if (dynamic_cast<const CVGroup*>(object))
        interfaces.append(&groupInterface());
    if (dynamic_cast<const CVFolder*>(object))
        interfaces.append(&folderInterface());
    if (dynamic_cast<const CVLabel*>(object))
        interfaces.append(&labelInterface());
    if (dynamic_cast<const CVTagBundle*>(object))
        interfaces.append(&tagBundleInterface());
    return interfaces;
}

// Finds the declaration by name across the object's interfaces. The result is null both for an
// unknown name and for a null object, and points into the static tables, so the caller must not
// delete it.
const ScriptingProperty* propertyOfObject(const CVLibraryObject* object, const QString& name)
{
    for (const ScriptingInterface* interface : interfacesOfObject(object))
        if (const ScriptingProperty* property = interface->property(name))
            return property;
    return nullptr;
}

// Null while no library is open; the manager is asked for its context only once it has a library.
// Each caller either tests for null or runs after busyReason has done so.
platform::ManagedObjectContext* mainContext()
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    return manager.library() ? manager.managedObjectContext() : nullptr;
}

// Without a predicate it gives every object of the entity; without an open library, an empty list.
// The result is of the general type, so callers cast each object and skip what does not fit.
QList<platform::ManagedObject*> fetch(const QString& entity, const platform::PredicatePtr& predicate = {})
{
    platform::ManagedObjectContext* context = mainContext();
    if (!context)
        return {};
    platform::FetchRequest request(entity, predicate);
    return context->executeFetchRequest(request);
}

QString fileURLString(const QString& path) { return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString(); }

// Whether a script's tag string is taken and ignored by the group.
bool ignoresTagString(const CVGroup* group)
{
    // The casts also match classes derived from these. A kind added here has its tag string passed
    // over without an error, so the script sees the set succeed.
    return dynamic_cast<const CVTag*>(group) || dynamic_cast<const CVLabel*>(group) || dynamic_cast<const CVSmartGroup*>(group) ||
           dynamic_cast<const CVRatingGroup*>(group) || dynamic_cast<const CVUntaggedGroup*>(group) ||
           dynamic_cast<const CVItemTypeGroup*>(group) || dynamic_cast<const CVRecentImportsGroup*>(group) ||
           dynamic_cast<const CVImportGroup*>(group) || dynamic_cast<const CVTrashFolder*>(group);
}

// Wraps the list under its exact type, QList<QDBusObjectPath>, which is what the declared
// signature "ao" stands for. A list of strings would go out as "as".
QVariant pathsValue(const QList<QDBusObjectPath>& paths) { return QVariant::fromValue(paths); }

} // namespace

// The bus object gets a pointer to this model while the model is still being built, and calls back
// through it later. Nothing is on the session bus until registerOnSessionBus is called.
CVScriptingModel::CVScriptingModel() : m_bus(std::make_unique<ScriptingBus>(this, ApplicationPath))
{
    // The shell's notifications around a library switch, by name: nothing is answered in between.
    auto& center = platform::NotificationCenter::defaultCenter();
    // From here until the matching "did change" notification, busyReason reports the switch, so no
    // handler touches a library that is being closed or opened. The two must come in pairs: a
    // switch that never ended would leave scripts with the busy error.
    center.addObserver(this, QStringLiteral("CVActiveLibraryWillChangeNotification"), nullptr,
                       [this](const platform::Notification&) { m_switching = true; });
    center.addObserver(this, QStringLiteral("CVActiveLibraryDidChangeNotification"), nullptr,
                       [this](const platform::Notification&) { m_switching = false; });
}

// The observers go first, since their lambdas hold this. The bus is then dropped by hand while the
// other members still exist, because it calls back into the model.
CVScriptingModel::~CVScriptingModel()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_bus.reset();
}

// A failure is logged with the bus's reason and returned as false; nothing is retried here.
bool CVScriptingModel::registerOnSessionBus()
{
    QString why;
    if (m_bus->registerOn(QDBusConnection::sessionBus(), &why))
        return true;
    util::logLine(QStringLiteral("Scripts cannot reach the program on the session bus: %1.").arg(why));
    return false;
}

void CVScriptingModel::unregisterFromSessionBus() { m_bus->unregister(); }

// The reverse of objectAtPath. The identifier is encoded by pathComponentForString, as D-Bus
// allows only letters, digits and underscores in a part of a path. Decoding must use the matching
// stringForPathComponent.
QDBusObjectPath CVScriptingModel::pathForObject(const CVLibraryObject* object)
{
    // D-Bus has no null object path, so "/" stands for no object: an item without a label has the
    // Label "/". Setting Label to "/" takes the label away again, so a value that was read can be
    // written back.
    if (!object)
        return QDBusObjectPath(QStringLiteral("/"));
    QString kind;
    // The special kinds are tested before the fallback, since a label or a tag is a group too and
    // would otherwise get a Group path. Whatever is left, folders and smart groups included, goes
    // under Group.
    if (dynamic_cast<const CVItem*>(object))
        kind = ItemKind;
    else if (dynamic_cast<const CVLabel*>(object))
        kind = LabelKind;
    else if (dynamic_cast<const CVTag*>(object))
        kind = TagKind;
    else if (dynamic_cast<const CVTagBundle*>(object))
        kind = TagBundleKind;
    else
        kind = GroupKind;
    return QDBusObjectPath(ApplicationPath + QLatin1Char('/') + kind + QLatin1Char('/') +
                           ScriptingBus::pathComponentForString(object->identifier()));
}

// There is one version for items and one for groups because a QList of derived pointers does not
// convert to a QList of base pointers. For the same reason property copies tags, folders and item
// groups into a QList<CVGroup*> before calling. The order of the list is kept.
QList<QDBusObjectPath> CVScriptingModel::pathsForObjects(const QList<CVItem*>& objects)
{
    QList<QDBusObjectPath> paths;
    for (const CVItem* object : objects)
        paths.append(pathForObject(object));
    return paths;
}

QList<QDBusObjectPath> CVScriptingModel::pathsForObjects(const QList<CVGroup*>& objects)
{
    QList<QDBusObjectPath> paths;
    for (const CVGroup* object : objects)
        paths.append(pathForObject(object));
    return paths;
}

// Takes apart what pathForObject builds: below the application's path, "Tag/abc" gives the entity
// Tag and the decoded form of "abc". Null means that the path leads to no object; the callers turn
// that into their own error or an empty list.
CVLibraryObject* CVScriptingModel::objectAtPath(const QString& path)
{
    const QString prefix = ApplicationPath + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return nullptr;
    const QStringList parts = path.mid(prefix.size()).split(QLatin1Char('/'));
    // Exactly a kind and an identifier. "Tag" alone gives one part and "Tag/abc/" gives three, and
    // both are refused.
    if (parts.size() != 2)
        return nullptr;
    const QString entity = entityForKind(parts.at(0));
    const QString identifier = ScriptingBus::stringForPathComponent(parts.at(1));
    platform::ManagedObjectContext* context = mainContext();
    // The identifier is tested with isNull rather than isEmpty, so only the null string counts as
    // a part that could not be decoded.
    if (entity.isEmpty() || identifier.isNull() || !context)
        return nullptr;
    return CVLibraryObject::libraryObjectForEntityName(entity, context, identifier);
}

// An empty string means go ahead; otherwise it is the text sent with BusyError. The order matters:
// the switch is tested before the manager is asked for its library, which may be changing at that
// moment.
QString CVScriptingModel::busyReason(bool changing) const
{
    if (m_switching)
        return QStringLiteral("The library is being switched: try again once it is open.");
    if (!mainContext())
        return QStringLiteral("No library is open.");
    // Only changes wait for a running sync; reads and lookups are answered during one. If the
    // shared sync service is no CVSyncOperationSource, there is no operation to ask about and
    // changes go through. The shared pointer keeps the operation alive while it is asked whether
    // it is executing.
    if (changing)
        if (auto* source = dynamic_cast<CVSyncOperationSource*>(&CVSyncService::shared()))
            if (const std::shared_ptr<platform::Operation> sync = source->currentOperation(); sync && sync->isExecuting())
                return QStringLiteral("The library is being synchronised: try again when the sync has ended.");
    return QString();
}

// The application's interface is given even with no library open or during a switch, so a script
// can still inspect the program and then gets a readable busy error from its call. Other paths
// have no interfaces in that time. A node such as ".../Label" has none either, as it names no
// object.
QList<const ScriptingInterface*> CVScriptingModel::interfacesAtPath(const QString& path)
{
    if (path == ApplicationPath)
        return {&applicationInterface()};
    if (!busyReason(false).isEmpty())
        return {};
    return interfacesOfObject(objectAtPath(path));
}

// The tree has three levels: the application, one node for each kind, and the objects below it.
// The first answer is fixed and needs no library; the second comes from the store each time.
QStringList CVScriptingModel::childNodesAtPath(const QString& path)
{
    if (path == ApplicationPath)
        return {ItemKind, GroupKind, LabelKind, TagKind, TagBundleKind};
    if (!path.startsWith(ApplicationPath + QLatin1Char('/')) || !busyReason(false).isEmpty())
        return {};
    // For ".../Label" this is "Label". For a path one level deeper it is "Label/abc", which is no
    // kind, so objects end up with no children.
    const QString kind = path.mid(ApplicationPath.size() + 1);
    // Items are many: they are reached through the application's Items and the groups, not listed here.
    if (kind == ItemKind || entityForKind(kind).isEmpty())
        return {};
    QStringList children;
    for (platform::ManagedObject* object : fetch(entityForKind(kind)))
        if (auto* libraryObject = dynamic_cast<CVLibraryObject*>(object))
            children.append(ScriptingBus::pathComponentForString(libraryObject->identifier()));
    return children;
}

// Uses the library pointer without testing it, so it may be called only after busyReason has
// returned an empty string, as property does.
ScriptingReply CVScriptingModel::applicationProperty(const QString& name) const
{
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    if (name == QLatin1String("Items")) {
        QList<CVItem*> items;
        for (platform::ManagedObject* object : fetch(QStringLiteral("Item")))
            if (auto* item = dynamic_cast<CVItem*>(object))
                items.append(item);
        return ScriptingReply::value(pathsValue(pathsForObjects(items)));
    }
    if (name == QLatin1String("Groups")) {
        // The root and the trash are properties of their own, not elements.
        QList<CVGroup*> groups = library->groups();
        groups.removeAll(library->rootFolder());
        groups.removeAll(library->trashFolder());
        // The order a script sees is that of the source list, not that of the store.
        CVGroup::sortGroupsForSourceList(groups);
        return ScriptingReply::value(pathsValue(pathsForObjects(groups)));
    }
    if (name == QLatin1String("Labels") || name == QLatin1String("Tags") || name == QLatin1String("TagBundles")) {
        const QString entity = name == QLatin1String("Labels") ? QStringLiteral("Label")
                               : name == QLatin1String("Tags") ? QStringLiteral("Tag")
                                                               : QStringLiteral("TagBundle");
        QList<CVGroup*> groups;
        // A tag with no items is left out, as lookup by name does too. It can still be reached by
        // its identifier. Labels and bundles are listed even when empty.
        for (platform::ManagedObject* object : fetch(entity))
            if (auto* group = dynamic_cast<CVGroup*>(object); group && (entity != QLatin1String("Tag") || group->countOfItems() > 0))
                groups.append(group);
        return ScriptingReply::value(pathsValue(pathsForObjects(groups)));
    }
    // The selection comes from a handler set from outside. Until one is set the answer is an empty
    // list, not an error; the same goes for the selected groups.
    if (name == QLatin1String("SelectedItems"))
        return ScriptingReply::value(pathsValue(m_selectedItems ? pathsForObjects(m_selectedItems()) : QList<QDBusObjectPath>()));
    if (name == QLatin1String("SelectedGroups"))
        return ScriptingReply::value(pathsValue(m_selectedGroups ? pathsForObjects(m_selectedGroups()) : QList<QDBusObjectPath>()));
    if (name == QLatin1String("RootFolder"))
        return ScriptingReply::value(QVariant::fromValue(pathForObject(library->rootFolder())));
    if (name == QLatin1String("TrashFolder"))
        return ScriptingReply::value(QVariant::fromValue(pathForObject(library->trashFolder())));
    return ScriptingReply::error(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), name);
}

// The interface name sent by the caller is not used: the path and the property name decide.
// "Groups" therefore means the library's groups at the application, the groups holding it at an
// item, and the child groups at a folder. A path that leads to no object fails both casts and ends
// in the UnknownProperty error at the bottom.
ScriptingReply CVScriptingModel::property(const QString& path, const QString&, const QString& name)
{
    if (const QString busy = busyReason(false); !busy.isEmpty())
        return ScriptingReply::error(BusyError, busy);
    if (path == ApplicationPath)
        return applicationProperty(name);
    CVLibraryObject* object = objectAtPath(path);
    if (auto* item = dynamic_cast<CVItem*>(object)) {
        if (name == QLatin1String("Id"))
            return ScriptingReply::value(item->identifier());
        if (name == QLatin1String("Name"))
            return ScriptingReply::value(item->name());
        if (name == QLatin1String("ItemType"))
            return ScriptingReply::value(item->itemType());
        if (name == QLatin1String("Kind"))
            return ScriptingReply::value(item->kind());
        if (name == QLatin1String("Rating"))
            return ScriptingReply::value(item->rating());
        if (name == QLatin1String("Comments"))
            return ScriptingReply::value(item->comments());
        if (name == QLatin1String("TagString"))
            return ScriptingReply::value(item->tagsString());
        if (name == QLatin1String("Label"))
            return ScriptingReply::value(QVariant::fromValue(pathForObject(item->label())));
        if (name == QLatin1String("Tags")) {
            QList<CVGroup*> tags;
            for (CVTag* tag : item->tags())
                tags.append(tag);
            return ScriptingReply::value(pathsValue(pathsForObjects(tags)));
        }
        if (name == QLatin1String("Groups")) {
            QList<CVGroup*> groups;
            for (CVItemGroup* group : item->groups())
                groups.append(group);
            return ScriptingReply::value(pathsValue(pathsForObjects(groups)));
        }
        if (name == QLatin1String("Folder"))
            return ScriptingReply::value(QVariant::fromValue(pathForObject(item->folder())));
        if (name == QLatin1String("AbsoluteFileURL"))
            return ScriptingReply::value(fileURLString(item->absoluteFilename()));
        if (name == QLatin1String("AbsoluteLibraryURL"))
            return ScriptingReply::value(fileURLString(item->libraryAbsoluteFilename()));
        if (name == QLatin1String("LinkURLString"))
            return ScriptingReply::value(CVItemPasteboard::linkURL(item).toString());
    } else if (auto* group = dynamic_cast<CVGroup*>(object)) {
        // Null for a group that is no folder. The folder names below test it first, so asking a
        // label for "Parent" falls through to the error.
        auto* folder = dynamic_cast<CVFolder*>(group);
        if (name == QLatin1String("Id"))
            return ScriptingReply::value(group->identifier());
        if (name == QLatin1String("Name"))
            return ScriptingReply::value(group->name());
        if (name == QLatin1String("GroupType"))
            return ScriptingReply::value(group->groupType());
        if (name == QLatin1String("Comments"))
            return ScriptingReply::value(group->comments());
        if (name == QLatin1String("TagString"))
            return ScriptingReply::value(group->tagsString());
        if (name == QLatin1String("Items"))
            return ScriptingReply::value(pathsValue(pathsForObjects(group->items())));
        // A group that cannot have a link answers with an empty string rather than an error, since
        // the property is declared for every group.
        if (name == QLatin1String("LinkURLString"))
            return ScriptingReply::value(group->canCopyGroupLink() ? CVGroupPasteboard::linkURL(group).toString() : QString());
        if (folder && name == QLatin1String("Folders")) {
            QList<CVGroup*> folders;
            for (CVFolder* child : folder->folders())
                folders.append(child);
            return ScriptingReply::value(pathsValue(pathsForObjects(folders)));
        }
        if (folder && name == QLatin1String("Groups")) {
            QList<CVGroup*> groups;
            for (CVItemGroup* child : folder->groups())
                groups.append(child);
            return ScriptingReply::value(pathsValue(pathsForObjects(groups)));
        }
        if (folder && name == QLatin1String("Parent"))
            return ScriptingReply::value(QVariant::fromValue(pathForObject(folder->parent())));
        if (folder && name == QLatin1String("AbsoluteFileURL"))
            return ScriptingReply::value(fileURLString(folder->absoluteFilename()));
        if (folder && name == QLatin1String("AutoTagSubfolders"))
            return ScriptingReply::value(folder->autoTagSubfolders());
        // The colour goes out as "#rrggbb", and as an empty string when the label has no valid
        // one. setObjectProperty refuses that empty string, so it cannot be written back.
        if (auto* label = dynamic_cast<CVLabel*>(group); label && name == QLatin1String("Color"))
            return ScriptingReply::value(label->color().isValid() ? label->color().name() : QString());
        if (auto* bundle = dynamic_cast<CVTagBundle*>(group); bundle && name == QLatin1String("Tags"))
            return ScriptingReply::value(pathsValue(pathsForObjects(bundle->tags())));
    }
    return ScriptingReply::error(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), name);
}

bool CVScriptingModel::isSettableProperty(const CVLibraryObject* object, const QString& name)
{
    const ScriptingProperty* property = propertyOfObject(object, name);
    return property && property->writable;
}

// Answers for a class by its name, with no object at hand, from the same tables as
// isSettableProperty. "AutoTagSubfolders" is settable for "folder" but not for "group", and
// "Color" only for "label". Another class name leaves the list empty and gives false.
bool CVScriptingModel::isSettablePropertyOfClass(const QString& className, const QString& name)
{
    QList<const ScriptingInterface*> interfaces;
    if (className == QLatin1String("note"))
        interfaces = {&itemInterface()};
    else if (className == QLatin1String("group"))
        interfaces = {&groupInterface()};
    else if (className == QLatin1String("folder"))
        interfaces = {&groupInterface(), &folderInterface()};
    else if (className == QLatin1String("label"))
        interfaces = {&groupInterface(), &labelInterface()};
    for (const ScriptingInterface* interface : interfaces)
        if (const ScriptingProperty* property = interface->property(name))
            return property->writable;
    return false;
}

// Returns an empty string on success, else the message for the script. Every check comes before
// its setter, so a refused value leaves the object as it was. It does not call finishChange: the
// caller does that once its changes are made, as setProperty shows.
QString CVScriptingModel::setObjectProperty(CVLibraryObject* object, const QString& name, const QVariant& value)
{
    const ScriptingProperty* property = propertyOfObject(object, name);
    if (!property || !property->writable)
        return QStringLiteral("The property %1 cannot be set.").arg(name);
    // The value's type must match the declared one, with one exception: a whole number is taken
    // where a double is declared, because many script languages send 4 as an integer. A Rating of
    // 4 has the signature "i", not "d", and would otherwise be refused.
    if (ScriptingBus::signatureOfValue(value) != property->signature &&
        !(property->signature == QLatin1String("d") && value.canConvert<double>() &&
          (value.metaType() == QMetaType::fromType<int>() || value.metaType() == QMetaType::fromType<qlonglong>() ||
           value.metaType() == QMetaType::fromType<uint>())))
        return QStringLiteral("The property %1 takes a value of type %2.").arg(name, property->signature);
    if (auto* item = dynamic_cast<CVItem*>(object)) {
        if (name == QLatin1String("Name")) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QStringLiteral("An item needs a name.");
            item->setName(text);
        } else if (name == QLatin1String("Rating")) {
            const double rating = value.toDouble();
            // Infinity and NaN are refused here because clamp does not catch NaN: its comparisons
            // are false and it would be stored as it is.
            if (!std::isfinite(rating))
                return QStringLiteral("The rating must be a number from 0 to 5.");
            // Rounded to a whole number first, then limited: 3.5 becomes 4, 7.2 becomes 5 and -2
            // becomes 0. A number out of range is thus no error.
            item->setRating(std::clamp(std::round(rating), 0.0, 5.0));
        } else if (name == QLatin1String("Comments")) {
            item->setComments(value.toString());
        } else if (name == QLatin1String("TagString")) {
            item->setTagsString(value.toString());
        } else if (name == QLatin1String("Label")) {
            const QString path = value.value<QDBusObjectPath>().path();
            CVLabel* label = nullptr;
            // "/" skips the lookup and leaves label null, which removes the item's label. A path
            // to something other than a label fails the cast and is reported, so a mistyped path
            // does not clear the label.
            if (path != QLatin1String("/") && !(label = dynamic_cast<CVLabel*>(objectAtPath(path))))
                return QStringLiteral("There is no label at %1.").arg(path);
            item->setLabel(label);
        }
        return QString();
    }
    auto* group = dynamic_cast<CVGroup*>(object);
    if (!group)
        return QStringLiteral("The property %1 cannot be set.").arg(name);
    if (name == QLatin1String("Name")) {
        const QString text = value.toString().trimmed();
        if (!group->canEditName())
            return QStringLiteral("The name of the group \"%1\" cannot be changed.").arg(group->name());
        if (text.isEmpty())
            return QStringLiteral("A group needs a name.");
        group->setName(text);
    } else if (name == QLatin1String("Comments")) {
        group->setComments(value.toString());
    } else if (name == QLatin1String("TagString")) {
        // For the kinds that ignore it the call still ends in success, so a script that sets tags
        // on a mixed list of groups is not stopped half way.
        if (!ignoresTagString(group))
            group->setTagsString(value.toString());
    } else if (name == QLatin1String("AutoTagSubfolders")) {
        // The trash is a folder and shows this property as writable, but a set on it changes
        // nothing and is answered as done.
        if (auto* folder = dynamic_cast<CVFolder*>(group); folder && !dynamic_cast<CVTrashFolder*>(folder))
            folder->setAutoTagSubfolders(value.toBool());
    } else if (name == QLatin1String("Color")) {
        // QColor also reads colour names: "red" is taken and read back as "#ff0000".
        const QColor color(value.toString());
        if (!color.isValid())
            return QStringLiteral("%1 is not a colour: give one as #rrggbb.").arg(value.toString());
        // The cast cannot fail: "Color" is declared only in the label interface, which
        // interfacesOfObject gives only to a CVLabel, and the check at the top has already refused
        // other objects.
        dynamic_cast<CVLabel*>(group)->setColor(color);
    }
    return QString();
}

// Waits for a running sync, unlike property. The three failures stay apart for the script: busy,
// no object at the path, and a value or name that was refused.
ScriptingReply CVScriptingModel::setProperty(const QString& path, const QString&, const QString& name, const QVariant& value)
{
    if (const QString busy = busyReason(true); !busy.isEmpty())
        return ScriptingReply::error(BusyError, busy);
    CVLibraryObject* object = objectAtPath(path);
    if (!object)
        return ScriptingReply::error(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), path);
    if (const QString error = setObjectProperty(object, name, value); !error.isEmpty())
        return ScriptingReply::error(CommandError, error);
    // Reached only when the set succeeded, so a refused value does not trigger the work that
    // follows a change.
    CVScriptCommands::finishChange();
    return ScriptingReply::none();
}

// Runs only from call, after busyReason, so the context it passes on is not null. An identifier is
// looked up directly. A name is tried against the stored names first and then, if nothing matched,
// against the names shown; the first match wins when several groups share one.
ScriptingReply CVScriptingModel::lookup(const QString& method, const QString& key)
{
    const bool byName = method.endsWith(QLatin1String("WithName"));
    // The part before "With" is the kind: "TagBundleWithName" gives "TagBundle". The entity found
    // from it is not tested, which holds as long as the declared lookups start with one of the
    // five kinds.
    const QString kind = method.left(method.indexOf(QLatin1String("With")));
    const QString entity = entityForKind(kind);
    CVLibraryObject* found = nullptr;
    if (!byName) {
        found = CVLibraryObject::libraryObjectForEntityName(entity, mainContext(), key);
    } else {
        // A tag without items counts as not there, matching the application's Tags list. The null
        // test comes first because the objects passed in are the results of casts.
        const auto accepts = [&kind](CVGroup* group) { return group && (kind != TagKind || group->countOfItems() > 0); };
        for (platform::ManagedObject* object : fetch(entity, platform::Predicate::withFormat(QStringLiteral("name LIKE[cd] %@"), key))) {
            if (auto* group = dynamic_cast<CVGroup*>(object); accepts(group)) {
                found = group;
                break;
            }
        }
        // The groups whose name is their kind's own ("Library", "Trash", "Notes"...) store none: they are
        // matched by the name they show.
        if (!found) {
            // The same matching as LIKE[cd] above, ignoring case and accents, so both passes treat
            // a key alike: "trash" finds a group shown as "Trash".
            const int options = platform::StringMatching::CaseInsensitive | platform::StringMatching::DiacriticInsensitive;
            for (platform::ManagedObject* object : fetch(entity)) {
                auto* group = dynamic_cast<CVGroup*>(object);
                // Only groups with no stored name are compared here; the others had their chance
                // in the first pass.
                if (accepts(group) && group->storedName().isEmpty() && platform::StringMatching::like(group->name(), key, options)) {
                    found = group;
                    break;
                }
            }
        }
    }
    if (!found) {
        const QString what = kind == TagBundleKind ? QStringLiteral("tag bundle") : kind.toLower();
        // Both values go into one arg call, which fills the places in a single pass. With two
        // calls in a row, a key that itself held "%2" would be changed by the second.
        return ScriptingReply::error(NotFoundError, byName ? QStringLiteral("There is no %1 named \"%2\".").arg(what, key)
                                                           : QStringLiteral("There is no %1 with the identifier %2.").arg(what, key));
    }
    return ScriptingReply::value(QVariant::fromValue(pathForObject(found)));
}

// The object interfaces declare no methods, so a path other than the application's is answered
// with UnknownMethod. The busy test comes first, so during a library switch even such a call gets
// the busy error.
ScriptingReply CVScriptingModel::call(const QString& path, const QString&, const QString& method, const QVariantList& arguments)
{
    const bool isLookup = method.contains(QLatin1String("WithUniqueID")) || method.contains(QLatin1String("WithName"));
    // Lookups only read and may run during a sync. Every other method counts as a change and waits
    // for the sync to end, Export included.
    if (const QString busy = busyReason(!isLookup); !busy.isEmpty())
        return ScriptingReply::error(BusyError, busy);
    if (path != ApplicationPath)
        return ScriptingReply::error(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), method);
    // value(0) gives an invalid QVariant when the argument is missing, so the key is then an empty
    // string rather than a read past the end of the list.
    if (isLookup)
        return lookup(method, arguments.value(0).toString());
    return CVScriptCommands::perform(method, arguments);
}
