#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace platform {

// What an object of the scripting tree offers under one interface: its properties (with their D-Bus
// signature and whether they may be set) and its methods (with their arguments in and out).
struct ScriptingProperty {
    QString name;
    QString signature;
    bool writable = false;
};

struct ScriptingArgument {
    QString name;
    QString signature;
};

struct ScriptingMethod {
    QString name;
    QList<ScriptingArgument> in;
    QList<ScriptingArgument> out;

    QString inSignature() const;
};

struct ScriptingInterface {
    QString name;
    QList<ScriptingProperty> properties;
    QList<ScriptingMethod> methods;

    const ScriptingProperty* property(const QString& name) const;
    const ScriptingMethod* method(const QString& name) const;
};

// The answer of the model to a call or a property read: the values out, or a D-Bus error name with its
// message. Values are in their D-Bus forms: QString, bool, int, double, QDBusObjectPath,
// QList<QDBusObjectPath>, QStringList, QVariantMap.
struct ScriptingReply {
    QVariantList values;
    QString errorName;
    QString errorMessage;

    bool isError() const { return !errorName.isEmpty(); }
    static ScriptingReply value(const QVariant& value) { return {{value}, {}, {}}; }
    static ScriptingReply none() { return {}; }
    static ScriptingReply error(const QString& name, const QString& message) { return {{}, name, message}; }
};

// What the tree asks of the program, on the main thread. Paths are full object paths below the tree's
// root (the root itself included). The tree has checked the caller, the interface, the member, that a
// property may be set and the arguments' signatures before it asks, and hands arguments over in the
// forms above ("a{sv}" as QVariantMap, "ao" as QList<QDBusObjectPath>, "v" as the plain value).
class ScriptingModel {
public:
    virtual ~ScriptingModel() = default;
    // The interfaces of the object at path; none when there is no object there.
    virtual QList<const ScriptingInterface*> interfacesAtPath(const QString& path) = 0;
    // The names of the nodes directly below path that introspection lists.
    virtual QStringList childNodesAtPath(const QString& path) = 0;
    virtual ScriptingReply property(const QString& path, const QString& interface, const QString& name) = 0;
    virtual ScriptingReply setProperty(const QString& path, const QString& interface, const QString& name,
                                       const QVariant& value) = 0;
    virtual ScriptingReply call(const QString& path, const QString& interface, const QString& method,
                                const QVariantList& arguments) = 0;
};

class ScriptingBusObject;

// Puts a model on a bus under rootPath (the root and every path below it), answering
// org.freedesktop.DBus.Properties (Get, Set, GetAll), org.freedesktop.DBus.Introspectable and the
// model's own interfaces. Only processes of this user are answered: any other caller gets
// org.freedesktop.DBus.Error.AccessDenied. Errors the tree gives itself use the standard names:
// UnknownObject, UnknownInterface, UnknownMethod, UnknownProperty, PropertyReadOnly and InvalidArgs.
// Main thread; the model must outlive the registration.
class ScriptingBus {
public:
    ScriptingBus(ScriptingModel* model, const QString& rootPath);
    ~ScriptingBus();
    ScriptingBus(const ScriptingBus&) = delete;
    ScriptingBus& operator=(const ScriptingBus&) = delete;

    // False, with the reason, when the path cannot be registered on the connection.
    bool registerOn(QDBusConnection connection, QString* why = nullptr);
    void unregister();
    bool isRegistered() const { return m_registered; }

    // The introspection data of path, as the bus answers it.
    QString introspectionData(const QString& path) const;

    // Object paths allow only letters, digits and underscores in a component: every other character
    // (and the underscore itself) is written as "_" and two hexadecimal digits of each of its UTF-8 bytes,
    // so any identifier gives one component and the component gives the identifier back.
    static QString pathComponentForString(const QString& string);
    // The identifier of a component, or a null string when the component is not one pathComponentForString
    // writes.
    static QString stringForPathComponent(const QString& component);

    // The D-Bus signature of a value in one of the forms above.
    static QString signatureOfValue(const QVariant& value);

private:
    friend class ScriptingBusObject;
    ScriptingModel* m_model;
    QString m_rootPath;
    std::unique_ptr<ScriptingBusObject> m_object;
    QDBusConnection m_connection;
    bool m_registered = false;
};

} // namespace platform
