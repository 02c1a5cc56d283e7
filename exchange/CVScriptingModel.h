#pragma once

#include "platform/scripting/ScriptingBus.h"

#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class CVGroup;
class CVItem;
class CVLabel;
class CVLibraryObject;

// The objects scripts reach in the running program, on the session bus under ApplicationPath:
//
//   /com/halvern/Corvale/Scripting                  the application (interface ApplicationInterface)
//   /com/halvern/Corvale/Scripting/Item/<id>        an item, notes included
//   /com/halvern/Corvale/Scripting/Group/<id>       any group: plain, smart, computed, import groups, folders
//   /com/halvern/Corvale/Scripting/Label/<id>       a label
//   /com/halvern/Corvale/Scripting/Tag/<id>         a tag
//   /com/halvern/Corvale/Scripting/TagBundle/<id>   a tag bundle, the system ones included
//
// <id> is the object's identifier written as one path component (platform::ScriptingBus), so an object's
// path stays the same across renames, moves and restarts of the program. Group/<id> finds a group of any
// kind, labels, tags and tag bundles too, as the application's groups lookup does; each object names itself
// with the path of its own kind.
//
// The application answers its elements as object lists (Items: every item; Groups: the top-level groups
// in source-list order; Labels; Tags: the tags that have items; TagBundles), the selection (SelectedItems:
// the item of the active item tab, or the selected items of the list; SelectedGroups) and RootFolder and
// TrashFolder; lookups by identifier and by name (a LIKE[cd] pattern with "*" and "?"), which answer
// NotFoundError when nothing matches; and the six commands (CVScriptCommands). Everything is read from
// the open library's main context on every call, never cached.
//
// The properties an object offers, and which of them a script may set, are in its interfaces'
// introspection data. Setting the tag string of tags, labels, computed, smart and import groups and of the
// trash is taken and ignored, as is the trash's auto-tagging of subfolders. A change is saved before the
// call is answered.
//
// No call acts while the library is being switched (between the will-change and did-change
// notifications) or while none is open: it fails with BusyError. Changes are refused the same way while
// a sync runs; reads go on. Main thread.
class CVScriptingModel : public platform::ScriptingModel {
public:
    static inline const QString ApplicationPath = QStringLiteral("/com/halvern/Corvale/Scripting");
    static inline const QString ApplicationInterface = QStringLiteral("com.halvern.Corvale.Scripting.Application");
    static inline const QString ItemInterface = QStringLiteral("com.halvern.Corvale.Scripting.Item");
    static inline const QString GroupInterface = QStringLiteral("com.halvern.Corvale.Scripting.Group");
    static inline const QString FolderInterface = QStringLiteral("com.halvern.Corvale.Scripting.Folder");
    static inline const QString LabelInterface = QStringLiteral("com.halvern.Corvale.Scripting.Label");
    static inline const QString TagBundleInterface = QStringLiteral("com.halvern.Corvale.Scripting.TagBundle");

    // A command or setter that failed, with its message; a lookup that found nothing; a call that came
    // while no library could answer it.
    static inline const QString CommandError = QStringLiteral("com.halvern.Corvale.Scripting.Error");
    static inline const QString NotFoundError = QStringLiteral("com.halvern.Corvale.Scripting.NotFound");
    static inline const QString BusyError = QStringLiteral("com.halvern.Corvale.Scripting.Busy");

    // The application's selection, answered by the library window (none until it sets them).
    using ItemsSource = std::function<QList<CVItem*>()>;
    using GroupsSource = std::function<QList<CVGroup*>()>;

    CVScriptingModel();
    ~CVScriptingModel() override;

    void setSelectedItemsSource(ItemsSource source) { m_selectedItems = std::move(source); }
    void setSelectedGroupsSource(GroupsSource source) { m_selectedGroups = std::move(source); }

    // Puts the model on the session bus (once); false, with a log line, when it cannot.
    bool registerOnSessionBus();
    void unregisterFromSessionBus();
    platform::ScriptingBus& bus() { return *m_bus; }

    // The path of an object, "/" for none.
    static QDBusObjectPath pathForObject(const CVLibraryObject* object);
    static QList<QDBusObjectPath> pathsForObjects(const QList<CVItem*>& objects);
    static QList<QDBusObjectPath> pathsForObjects(const QList<CVGroup*>& objects);
    // The object at path in the open library, or null.
    static CVLibraryObject* objectAtPath(const QString& path);

    // Why nothing may be done now (no library, a switch going on; changing also a running sync), or an
    // empty string.
    QString busyReason(bool changing) const;

    // platform::ScriptingModel
    QList<const platform::ScriptingInterface*> interfacesAtPath(const QString& path) override;
    QStringList childNodesAtPath(const QString& path) override;
    platform::ScriptingReply property(const QString& path, const QString& interface, const QString& name) override;
    platform::ScriptingReply setProperty(const QString& path, const QString& interface, const QString& name,
                                         const QVariant& value) override;
    platform::ScriptingReply call(const QString& path, const QString& interface, const QString& method,
                                  const QVariantList& arguments) override;

    // Sets one property of object by its name in the object's interfaces, as a script's Set does; an
    // empty answer, or the error message. Used by the make command for the properties it is given.
    static QString setObjectProperty(CVLibraryObject* object, const QString& name, const QVariant& value);
    // Whether a property of that name may be set on object.
    static bool isSettableProperty(const CVLibraryObject* object, const QString& name);
    // Whether a new object of the make command's class ("note", "group", "folder", "label") takes it.
    static bool isSettablePropertyOfClass(const QString& className, const QString& name);

private:
    platform::ScriptingReply lookup(const QString& method, const QString& argument);
    platform::ScriptingReply applicationProperty(const QString& name) const;

    ItemsSource m_selectedItems;
    GroupsSource m_selectedGroups;
    bool m_switching = false;
    std::unique_ptr<platform::ScriptingBus> m_bus;
};
