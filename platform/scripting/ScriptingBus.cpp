/*
 * Publishes a model's objects, properties and methods on D-Bus below one root path, through a
 * virtual object that receives the calls for the whole subtree. A call passes a check of its
 * sender, then its path, interface, member and signature are matched against what the model
 * declares. Values are brought into plain Qt form before the model gets them, and its reply goes
 * back as a return or an error. Registration ties the virtual object to one connection until
 * unregister() or destruction. Separate helpers encode strings as path components and decode them
 * again.
 */
#include "platform/scripting/ScriptingBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <unistd.h>

namespace platform {

namespace {

const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString IntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString PeerInterface = QStringLiteral("org.freedesktop.DBus.Peer");

QString errorName(const char* name) { return QStringLiteral("org.freedesktop.DBus.Error.") + QLatin1String(name); }

// Escapes <, >, & and the double quote, enough for the double-quoted attributes that the
// introspection XML is built of.
QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// A value as it came over the bus, in the plain form for its declared signature; an invalid variant
// when it is not of that signature.
QVariant plainValue(const QVariant& received, const QString& signature)
{
    QVariant value = received;
    // The value of a property being set travels as a D-Bus variant; one such wrapping is taken off
    // before its type is looked at.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // Where a variant is declared there is no type to unpack a container by, so a value that is
    // still marshalled is refused and everything else passes as it is.
    if (signature == QLatin1String("v"))
        return value.metaType() == QMetaType::fromType<QDBusArgument>() ? QVariant() : value;
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        // The signature is compared before the cast, because qdbus_cast reads the data as the type
        // it is told and does not report a mismatch as an error.
        if (argument.currentSignature() != signature)
            return QVariant();
        if (signature == QLatin1String("ao"))
            return QVariant::fromValue(qdbus_cast<QList<QDBusObjectPath>>(argument));
        if (signature == QLatin1String("a{sv}")) {
            QVariantMap map = qdbus_cast<QVariantMap>(argument);
            // The map's own values can still be marshalled in turn. Lists of object paths and of
            // strings are unpacked, one level deep; other containers stay as QDBusArgument.
            for (auto it = map.begin(); it != map.end(); ++it)
                if (it->metaType() == QMetaType::fromType<QDBusArgument>()) {
                    const QDBusArgument inner = it->value<QDBusArgument>();
                    if (inner.currentSignature() == QLatin1String("ao"))
                        *it = QVariant::fromValue(qdbus_cast<QList<QDBusObjectPath>>(inner));
                    else if (inner.currentSignature() == QLatin1String("as"))
                        *it = qdbus_cast<QStringList>(inner);
                }
            return map;
        }
        if (signature == QLatin1String("as"))
            return qdbus_cast<QStringList>(argument);
        // A container type without a branch above is refused, even when its signature is the
        // declared one.
        return QVariant();
    }
    // An int 3 has the signature "i" and becomes 3.0 for a declared "d". The length test keeps an
    // empty signature out, since contains() is true for an empty string. Method calls have had
    // their signatures compared before they get here, so this widening takes effect for properties
    // being set.
    const QString given = ScriptingBus::signatureOfValue(value);
    // A whole number is taken where a real one is asked for, as a script's tools send one.
    if (signature == QLatin1String("d") && given.size() == 1 && QStringLiteral("ynqiuxt").contains(given))
        return value.toDouble();
    return given == signature ? value : QVariant();
}

} // namespace

// Joins the arguments' signatures without a separator, as a D-Bus message carries its own: "s" and
// "a{sv}" give "sa{sv}". methodCall() can therefore compare the two as strings.
QString ScriptingMethod::inSignature() const
{
    QString signature;
    for (const ScriptingArgument& argument : in)
        signature += argument.signature;
    return signature;
}

// The pointer leads into the properties list, so it holds only as long as that list is unchanged;
// null means the name is not declared.
const ScriptingProperty* ScriptingInterface::property(const QString& wanted) const
{
    for (const ScriptingProperty& candidate : properties)
        if (candidate.name == wanted)
            return &candidate;
    return nullptr;
}

const ScriptingMethod* ScriptingInterface::method(const QString& wanted) const
{
    for (const ScriptingMethod& candidate : methods)
        if (candidate.name == wanted)
            return &candidate;
    return nullptr;
}

// The bus's face of the tree: every message to the root or below it comes here, on the main thread.
class ScriptingBusObject : public QDBusVirtualObject {
public:
    explicit ScriptingBusObject(ScriptingBus* owner) : m_owner(owner) {}

    // Gives only what stands inside the node element; introspectionData() puts the document type,
    // the node tags and the standard interfaces around it.
    QString introspect(const QString& path) const override { return interfacesXml(path) + childrenXml(path); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        // The sender is checked ahead of everything else, introspection included, so a refused
        // caller learns nothing of the tree. Returning true tells QtDBus that the message has been
        // dealt with, here by an error reply.
        if (!admitted(message, connection)) {
            reply(message, connection, ScriptingReply::error(errorName("AccessDenied"), QStringLiteral("Not this user's program.")));
            return true;
        }
        const QString path = message.path();
        const QString interface = message.interface();
        const QString member = message.member();
        // D-Bus lets a call leave out its interface, so a bare Introspect is answered here, before
        // a method of that name in the model could be found. No object is required at the path:
        // nodes that only lead to others must be open to browsing too.
        if (interface == IntrospectableInterface || (interface.isEmpty() && member == QLatin1String("Introspect"))) {
            if (member != QLatin1String("Introspect") || !message.signature().isEmpty())
                reply(message, connection, ScriptingReply::error(errorName("UnknownMethod"), member));
            else
                reply(message, connection, ScriptingReply::value(m_owner->introspectionData(path)));
            return true;
        }
        // Returning false leaves Peer calls to QtDBus's own handling.
        if (interface == PeerInterface)
            return false;
        const QList<const ScriptingInterface*> interfaces = m_owner->m_model->interfacesAtPath(path);
        if (interfaces.isEmpty()) {
            reply(message, connection, ScriptingReply::error(errorName("UnknownObject"),
                                                             QStringLiteral("There is no object at %1.").arg(path)));
            return true;
        }
        // Property calls must name their interface to get here; a bare Get or Set is looked for
        // among the model's methods instead.
        if (interface == PropertiesInterface) {
            reply(message, connection, properties(message, interfaces));
            return true;
        }
        reply(message, connection, methodCall(message, interfaces));
        return true;
    }

private:
    // Another user's process may reach a session bus it was given the address of: it is not served.
    static bool admitted(const QDBusMessage& message, const QDBusConnection& connection)
    {
        // A message from this same connection is from this process, so the bus need not be asked.
        if (message.service() == connection.baseService())
            return true;
        // Asks the bus daemon for the sender's user id and waits for the answer. If that fails,
        // for instance because the sender has already left the bus, the caller is refused.
        const QDBusReply<uint> uid = connection.interface()->serviceUid(message.service());
        return uid.isValid() && uid.value() == uint(getuid());
    }

    static void reply(const QDBusMessage& message, const QDBusConnection& connection, const ScriptingReply& answer)
    {
        if (message.isReplyRequired() || answer.isError())
            connection.send(answer.isError() ? message.createErrorReply(answer.errorName, answer.errorMessage)
                                             : message.createReply(answer.values));
    }

    static const ScriptingInterface* find(const QList<const ScriptingInterface*>& interfaces, const QString& name)
    {
        for (const ScriptingInterface* candidate : interfaces)
            if (candidate->name == name)
                return candidate;
        return nullptr;
    }

    ScriptingReply properties(const QDBusMessage& message, const QList<const ScriptingInterface*>& interfaces)
    {
        ScriptingModel* model = m_owner->m_model;
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        const QString signature = message.signature();
        // Name and signature are tested together, so the code below can rely on argument 0 being
        // the interface's name, 1 the property's name and 2 the new value.
        const bool get = member == QLatin1String("Get") && signature == QLatin1String("ss");
        const bool set = member == QLatin1String("Set") && signature == QLatin1String("ssv");
        const bool getAll = member == QLatin1String("GetAll") && signature == QLatin1String("s");
        if (!get && !set && !getAll)
            return ScriptingReply::error(errorName("UnknownMethod"), QStringLiteral("No method %1 with arguments (%2).").arg(member, signature));
        const ScriptingInterface* interface = find(interfaces, arguments.value(0).toString());
        if (!interface)
            return ScriptingReply::error(errorName("UnknownInterface"),
                                         QStringLiteral("The object has no interface %1.").arg(arguments.value(0).toString()));
        // One property that cannot be read fails the whole call with its error; no partial map is
        // sent.
        if (getAll) {
            QVariantMap all;
            for (const ScriptingProperty& property : interface->properties) {
                const ScriptingReply value = model->property(message.path(), interface->name, property.name);
                if (value.isError())
                    return value;
                all.insert(property.name, value.values.value(0));
            }
            return ScriptingReply::value(all);
        }
        const QString name = arguments.value(1).toString();
        const ScriptingProperty* property = interface->property(name);
        if (!property)
            return ScriptingReply::error(errorName("UnknownProperty"), QStringLiteral("There is no property %1.").arg(name));
        // Get is declared to return a variant, so the value is wrapped in QDBusVariant; bare, it
        // would go out under its own signature, "s" instead of "v". An error passes through
        // unchanged.
        if (get) {
            ScriptingReply value = model->property(message.path(), interface->name, name);
            if (!value.isError())
                value.values = {QVariant::fromValue(QDBusVariant(value.values.value(0)))};
            return value;
        }
        // Tested before the value is converted, so a read-only property is reported as such
        // whatever type was sent.
        if (!property->writable)
            return ScriptingReply::error(errorName("PropertyReadOnly"), QStringLiteral("The property %1 cannot be set.").arg(name));
        const QVariant value = plainValue(arguments.value(2), property->signature);
        if (!value.isValid())
            return ScriptingReply::error(errorName("InvalidArgs"),
                                         QStringLiteral("The property %1 takes a value of type %2.").arg(name, property->signature));
        // Set has no out arguments, so values the model returns with its success are dropped to
        // keep the reply empty.
        ScriptingReply answer = model->setProperty(message.path(), interface->name, name, value);
        if (!answer.isError())
            answer.values.clear();
        return answer;
    }

    ScriptingReply methodCall(const QDBusMessage& message, const QList<const ScriptingInterface*>& interfaces)
    {
        const ScriptingMethod* method = nullptr;
        const ScriptingInterface* owner = nullptr;
        // Without an interface, the first one in the model's order that has the method is taken;
        // with one, no other is searched.
        if (message.interface().isEmpty()) {
            for (const ScriptingInterface* candidate : interfaces)
                if ((method = candidate->method(message.member()))) {
                    owner = candidate;
                    break;
                }
        } else if ((owner = find(interfaces, message.interface()))) {
            method = owner->method(message.member());
        } else {
            return ScriptingReply::error(errorName("UnknownInterface"),
                                         QStringLiteral("The object has no interface %1.").arg(message.interface()));
        }
        if (!method)
            return ScriptingReply::error(errorName("UnknownMethod"), QStringLiteral("There is no method %1.").arg(message.member()));
        // Comparing the whole signature also settles the number of arguments: for a method
        // declared "sd", both "s" and "si" are refused. The loop below can then index the received
        // list by the declared one.
        if (message.signature() != method->inSignature())
            return ScriptingReply::error(errorName("InvalidArgs"),
                                         QStringLiteral("%1 takes arguments (%2), not (%3).")
                                             .arg(method->name, method->inSignature(), message.signature()));
        QVariantList arguments;
        const QVariantList received = message.arguments();
        for (int index = 0; index < method->in.size(); ++index) {
            const QVariant value = plainValue(received.value(index), method->in.at(index).signature);
            if (!value.isValid())
                return ScriptingReply::error(errorName("InvalidArgs"), QStringLiteral("The argument %1 of %2 is not of type %3.")
                                                                           .arg(method->in.at(index).name, method->name,
                                                                                method->in.at(index).signature));
            arguments.append(value);
        }
        // Passes the name of the interface that was found, so the model gets one even when the
        // message named none.
        return m_owner->m_model->call(message.path(), owner->name, method->name, arguments);
    }

    QString interfacesXml(const QString& path) const
    {
        QString xml;
        for (const ScriptingInterface* interface : m_owner->m_model->interfacesAtPath(path)) {
            xml += QStringLiteral("  <interface name=\"%1\">\n").arg(escaped(interface->name));
            for (const ScriptingProperty& property : interface->properties)
                xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"%3\"/>\n")
                           .arg(escaped(property.name), escaped(property.signature),
                                property.writable ? QStringLiteral("readwrite") : QStringLiteral("read"));
            for (const ScriptingMethod& method : interface->methods) {
                xml += QStringLiteral("    <method name=\"%1\">\n").arg(escaped(method.name));
                for (const ScriptingArgument& argument : method.in)
                    xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n")
                               .arg(escaped(argument.name), escaped(argument.signature));
                for (const ScriptingArgument& argument : method.out)
                    xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"out\"/>\n")
                               .arg(escaped(argument.name), escaped(argument.signature));
                xml += QStringLiteral("    </method>\n");
            }
            xml += QStringLiteral("  </interface>\n");
        }
        return xml;
    }

    QString childrenXml(const QString& path) const
    {
        QString xml;
        // The names are relative to path; a browsing tool appends each to the path it asked about
        // and introspects again.
        for (const QString& child : m_owner->m_model->childNodesAtPath(path))
            xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(escaped(child));
        return xml;
    }

    // Not owned: the bus owns this object and so outlives it.
    ScriptingBus* m_owner;
};

// QDBusConnection has no default constructor, so m_connection begins under a placeholder name and
// registerOn() replaces it. The virtual object only stores the pointer to the bus, which is not
// fully constructed yet.
ScriptingBus::ScriptingBus(ScriptingModel* model, const QString& rootPath)
    : m_model(model), m_rootPath(rootPath), m_object(std::make_unique<ScriptingBusObject>(this)),
      m_connection(QStringLiteral("none"))
{
}

// The tree leaves the bus while the object that serves it still exists.
ScriptingBus::~ScriptingBus() { unregister(); }

bool ScriptingBus::registerOn(QDBusConnection connection, QString* why)
{
    // When already registered, this succeeds without looking at connection; moving to another bus
    // takes an unregister() first.
    if (m_registered)
        return true;
    if (!connection.isConnected()) {
        if (why)
            *why = QStringLiteral("not connected to a bus");
        return false;
    }
    // SubPath routes calls for all paths below the root to the one object, so the model's nodes
    // need no registration of their own. On failure the state stays as it was, and another attempt
    // can be made.
    if (!connection.registerVirtualObject(m_rootPath, m_object.get(), QDBusConnection::SubPath)) {
        if (why)
            *why = QStringLiteral("the path %1 is taken").arg(m_rootPath);
        return false;
    }
    m_connection = connection;
    m_registered = true;
    return true;
}

void ScriptingBus::unregister()
{
    if (!m_registered)
        return;
    m_connection.unregisterObject(m_rootPath, QDBusConnection::UnregisterTree);
    m_registered = false;
}

QString ScriptingBus::introspectionData(const QString& path) const
{
    QString xml = QStringLiteral(
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n");
    // The standard interfaces are listed only where the model has an object. Elsewhere the node
    // holds just its children, since property calls there would be answered with UnknownObject.
    if (!m_model->interfacesAtPath(path).isEmpty()) {
        xml += QStringLiteral("  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                              "    <method name=\"Introspect\">\n      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
                              "    </method>\n  </interface>\n"
                              "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
                              "    <method name=\"Get\">\n      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                              "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
                              "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n    </method>\n"
                              "    <method name=\"Set\">\n      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                              "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
                              "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n    </method>\n"
                              "    <method name=\"GetAll\">\n      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
                              "      <arg name=\"values\" type=\"a{sv}\" direction=\"out\"/>\n    </method>\n"
                              "  </interface>\n");
    }
    xml += m_object->introspect(path);
    xml += QStringLiteral("</node>\n");
    return xml;
}

// D-Bus allows only ASCII letters, digits and the underscore in a path component, so other bytes
// of the UTF-8 form become an underscore and two hex digits: "a b" gives "a_20b". The underscore
// is escaped as well, to "_5F", so that in the result it can only start an escape.
QString ScriptingBus::pathComponentForString(const QString& string)
{
    QString component;
    for (const char byte : string.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            component += QLatin1Char(char(c));
        else
            component += QStringLiteral("_%1").arg(uint(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    // An empty identifier still needs a component of its own.
    return component.isEmpty() ? QStringLiteral("_") : component;
}

QString ScriptingBus::stringForPathComponent(const QString& component)
{
    // Handled ahead of the loop, which would take a lone underscore for an escape cut short.
    if (component == QLatin1String("_"))
        return QLatin1String("");
    QByteArray bytes;
    for (qsizetype index = 0; index < component.size(); ++index) {
        const QChar c = component.at(index);
        if (c == QLatin1Char('_')) {
            bool ok = false;
            const uint value = component.mid(index + 1, 2).toUInt(&ok, 16);
            // The length test catches a cut-off escape whose single digit would still parse: in
            // "a_2" the underscore is at index 1, and 1 + 2 reaches the size of 3.
            if (!ok || index + 2 >= component.size())
                return QString();
            bytes.append(char(value));
            // Steps over the two digits; the loop's own increment steps over the underscore.
            index += 2;
        } else if (c.isLetterOrNumber() && c.unicode() < 128) {
            bytes.append(char(c.unicode()));
        } else {
            return QString();
        }
    }
    const QString string = QString::fromUtf8(bytes);
    // Encoding the result again lets only the exact spelling through, so a string has one path and
    // no aliases. "_5f" decodes to "_", which encodes to "_5F", and "_41" decodes to "A", which
    // needs no escape; both give a null string, as do bytes that are not valid UTF-8.
    return pathComponentForString(string) == component ? string : QString();
}

QString ScriptingBus::signatureOfValue(const QVariant& value)
{
    // These two types are answered directly, without asking the meta type system. For the rest, a
    // type D-Bus has no signature for gives an empty string, which plainValue() finds unequal to
    // the declared one.
    if (value.metaType() == QMetaType::fromType<QList<QDBusObjectPath>>())
        return QStringLiteral("ao");
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return QStringLiteral("a{sv}");
    const char* signature = QDBusMetaType::typeToSignature(value.metaType());
    return signature ? QString::fromLatin1(signature) : QString();
}

} // namespace platform
