/*
 * Turns one command line into blocking D-Bus calls to the running program and prints the answers.
 * runCommandLine recognises the option and hands over to run, which resolves OBJECT arguments to
 * object paths, calls the application object or reads and writes properties through Client, and
 * writes results to standard output. Any step that cannot go on throws a Failure, which
 * runCommandLine alone catches and turns into a message and an exit status. Reaching the end of a
 * branch in run therefore means that its calls were answered without an error.
 */
#include "shell/CVScriptingClient.h"

#include "exchange/CVScriptingModel.h"
#include "shell/CVServicesProvider.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Checked against the first argument alone. run tests for the first eight by name and treats what
// is left as --list-group, so an option added here also needs its own branch there.
const QStringList Options = {QStringLiteral("--make-note"),  QStringLiteral("--import"),     QStringLiteral("--import-url"),
                             QStringLiteral("--make-group"), QStringLiteral("--make-folder"), QStringLiteral("--make-label"),
                             QStringLiteral("--get"),        QStringLiteral("--set"),        QStringLiteral("--list-group")};

// The order in which property and setProperty try the interfaces. An object's kind is not known
// from its path, so both walk this list until one answers.
const QStringList ObjectInterfaces = {CVScriptingModel::ApplicationInterface, CVScriptingModel::ItemInterface,
                                      CVScriptingModel::GroupInterface,       CVScriptingModel::FolderInterface,
                                      CVScriptingModel::LabelInterface,       CVScriptingModel::TagBundleInterface};

// A failure the client reports: its message and exit status.
struct Failure {
    QString message;
    // Becomes the exit status. A throw that gives just a message keeps 1; those for a wrong
    // command line pass 2.
    int status = 1;
};

class Client {
public:
    Client() : m_bus(QDBusConnection::sessionBus()) {}

    bool isProgramRunning() const
    {
        // The connection is tested first because interface() gives null when there is no bus.
        return m_bus.isConnected() && m_bus.interface()->isServiceRegistered(CVServicesProvider::ServiceName).value();
    }

    // Blocks until the answer comes or 120000 ms, two minutes, have passed. An error reply is
    // thrown as a Failure with status 1, so callers can use the returned message as a success.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(CVServicesProvider::ServiceName, path, interface, method);
        message.setArguments(arguments);
        // An import's files are checked and its job queued before the answer: a generous bound.
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, 120000);
        if (reply.type() == QDBusMessage::ErrorMessage)
            throw Failure{reply.errorMessage()};
        return reply;
    }

    QDBusMessage application(const QString& method, const QVariantList& arguments)
    {
        return call(CVScriptingModel::ApplicationPath, CVScriptingModel::ApplicationInterface, method, arguments);
    }

    // The object path an OBJECT argument names.
    QString resolve(const QString& spec)
    {
        // A path is taken as it stands, without asking the program whether an object is there; a
        // wrong one shows up in the call that uses it.
        if (spec.startsWith(QLatin1Char('/')))
            return spec;
        if (spec == QLatin1String("application"))
            return CVScriptingModel::ApplicationPath;
        // These two have no fixed path, so the application object is asked for them.
        if (spec == QLatin1String("root") || spec == QLatin1String("trash"))
            return property(CVScriptingModel::ApplicationPath, spec == QLatin1String("root") ? QStringLiteral("RootFolder")
                                                                                              : QStringLiteral("TrashFolder"))
                .value<QDBusObjectPath>()
                .path();
        // Splits at the first colon, so a name may contain more of them: "Label:Work: old" gives
        // the kind "label" and the key "Work: old". The kind is matched in lower case, the key
        // keeps its case.
        const qsizetype colon = spec.indexOf(QLatin1Char(':'));
        const QString kind = spec.left(colon).toLower();
        const QString key = spec.mid(colon + 1);
        static const QMap<QString, QString> lookups = {{QStringLiteral("item"), QStringLiteral("ItemWithUniqueID")},
                                                       {QStringLiteral("group"), QStringLiteral("GroupWithName")},
                                                       {QStringLiteral("label"), QStringLiteral("LabelWithName")},
                                                       {QStringLiteral("tag"), QStringLiteral("TagWithName")},
                                                       {QStringLiteral("tagbundle"), QStringLiteral("TagBundleWithName")}};
        // A colon position of -1 (no colon) or 0 (nothing before it) means there is no kind, as
        // does a word that is not in the table.
        if (colon <= 0 || !lookups.contains(kind))
            throw Failure{QStringLiteral("%1 names no object: give an object path, application, root, trash, item:ID, "
                                         "group:NAME, label:NAME, tag:NAME or tagbundle:NAME.")
                              .arg(spec),
                          2};
        return application(lookups.value(kind), {key}).arguments().value(0).value<QDBusObjectPath>().path();
    }

    // A property of the object at path, under whichever of its interfaces has it.
    QVariant property(const QString& path, const QString& name)
    {
        // Sends its own messages rather than using call(), which would throw at the first
        // interface that lacks the property.
        QString lastError;
        for (const QString& interface : ObjectInterfaces) {
            QDBusMessage message = QDBusMessage::createMethodCall(CVServicesProvider::ServiceName, path,
                                                                  QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            message.setArguments({interface, name});
            const QDBusMessage reply = m_bus.call(message, QDBus::Block, 120000);
            if (reply.type() == QDBusMessage::ReplyMessage)
                return reply.arguments().value(0).value<QDBusVariant>().variant();
            lastError = reply.errorMessage();
            // These two errors mean "not on this interface" and the walk goes on; for a label that
            // can be four refusals before the fifth interface answers. Any other error, such as a
            // timeout, would not be cured by the next interface and ends the search.
            if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") &&
                reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownProperty"))
                throw Failure{lastError};
        }
        throw Failure{QStringLiteral("The object has no property %1.").arg(name)};
    }

    void setProperty(const QString& path, const QString& name, const QString& text)
    {
        // The command line carries plain text, so the current value is read first to learn which
        // type the property wants. A property that cannot be read therefore cannot be set this way
        // either.
        const QVariant current = property(path, name);
        QVariant value;
        if (current.metaType() == QMetaType::fromType<double>()) {
            bool ok = false;
            value = text.toDouble(&ok);
            if (!ok)
                throw Failure{QStringLiteral("%1 takes a number.").arg(name), 2};
        } else if (current.metaType() == QMetaType::fromType<bool>()) {
            // Matched exactly: "True", "yes" and "1" are refused rather than taken as false.
            if (text != QLatin1String("true") && text != QLatin1String("false"))
                throw Failure{QStringLiteral("%1 takes true or false.").arg(name), 2};
            value = text == QLatin1String("true");
        } else if (current.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
            // A D-Bus object path cannot be empty, so "/" is sent for no object. Other text goes
            // through resolve, so group:NAME and the like work as values too.
            value = QVariant::fromValue(QDBusObjectPath(text.isEmpty() || text == QLatin1String("none") ? QStringLiteral("/") : resolve(text)));
        } else {
            // Any other type is sent as a string.
            value = text;
        }
        QString lastError;
        for (const QString& interface : ObjectInterfaces) {
            QDBusMessage message = QDBusMessage::createMethodCall(CVServicesProvider::ServiceName, path,
                                                                  QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
            // The standard Set call takes its value as a variant, hence the QDBusVariant wrapper;
            // without it the message would have the wrong signature.
            message.setArguments({interface, name, QVariant::fromValue(QDBusVariant(value))});
            const QDBusMessage reply = m_bus.call(message, QDBus::Block, 120000);
            if (reply.type() == QDBusMessage::ReplyMessage)
                return;
            // The same walk as in property: go on while the interface or the property is unknown,
            // stop at any other error.
            if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") &&
                reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownProperty"))
                throw Failure{reply.errorMessage()};
        }
        throw Failure{QStringLiteral("The object has no property %1.").arg(name)};
    }

private:
    QDBusConnection m_bus;
};

// Gives the text that --get prints. The types are told apart by their exact metatype, because
// object paths and lists have no useful toString() of their own.
QString printable(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    // Qt leaves an array of object paths undecoded inside a QDBusArgument, so it is cast here. The
    // result is one path a line, and an empty string for an empty list.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        QStringList lines;
        for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>()))
            lines.append(path.path());
        return lines.join(QLatin1Char('\n'));
    }
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// The import options that follow the files or the address; the rest of the arguments go to rest.
QVariantMap importOptions(Client& client, const QStringList& arguments, bool web, QStringList* rest)
{
    // Options and plain arguments may come in any order: a.pdf --rating 4 b.pdf gives the rating 4
    // in the options and a.pdf, b.pdf in rest.
    QVariantMap options;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        // Moves the loop's index on, so the value is consumed and not looked at as an argument of
        // its own. It is taken whatever it looks like: --tags --copy sets the tags to "--copy".
        const auto next = [&]() -> QString {
            if (index + 1 >= arguments.size())
                throw Failure{QStringLiteral("%1 needs a value.").arg(argument), 2};
            return arguments.at(++index);
        };
        if (!web && (argument == QLatin1String("--copy") || argument == QLatin1String("--link") || argument == QLatin1String("--move"))) {
            // Sent as 0 for copy, 1 for link and 2 for move. When several are given the last one
            // wins, because insert replaces the earlier value.
            options.insert(QStringLiteral("fileImportOperationType"),
                           argument == QLatin1String("--copy") ? 0 : argument == QLatin1String("--link") ? 1 : 2);
        } else if (web && argument == QLatin1String("--as")) {
            const QString kind = next();
            const QStringList kinds = {QStringLiteral("bookmark"), QStringLiteral("archive"), QStringLiteral("pdf")};
            if (!kinds.contains(kind))
                throw Failure{QStringLiteral("--as takes bookmark, archive or pdf."), 2};
            // The position in the list is the number sent: bookmark 0, archive 1, pdf 2.
            // Reordering the list would change what the program is asked to do.
            options.insert(QStringLiteral("webLinkImportType"), int(kinds.indexOf(kind)));
        } else if (web && argument == QLatin1String("--name")) {
            options.insert(QStringLiteral("name"), next());
        } else if (argument == QLatin1String("--group")) {
            // Takes any OBJECT form, while --label below takes a bare name and adds the "label:"
            // itself. Both are looked up at once, so an unknown one fails before the import is
            // sent.
            options.insert(QStringLiteral("targetGroup"), QVariant::fromValue(QDBusObjectPath(client.resolve(next()))));
        } else if (argument == QLatin1String("--label")) {
            options.insert(QStringLiteral("label"), QVariant::fromValue(QDBusObjectPath(client.resolve(QStringLiteral("label:") + next()))));
        } else if (argument == QLatin1String("--tags")) {
            options.insert(QStringLiteral("tagsString"), next());
        } else if (argument == QLatin1String("--comments")) {
            options.insert(QStringLiteral("comments"), next());
        } else if (argument == QLatin1String("--rating")) {
            bool ok = false;
            const double rating = next().toDouble(&ok);
            if (!ok)
                throw Failure{QStringLiteral("--rating takes a number from 0 to 5."), 2};
            options.insert(QStringLiteral("rating"), rating);
        } else if (argument.startsWith(QLatin1String("--"))) {
            // Also catches an option of the other import, such as --as with --import. A file whose
            // name starts with two dashes can be given as ./--name.
            throw Failure{QStringLiteral("Unknown option %1.").arg(argument), 2};
        } else {
            rest->append(argument);
        }
    }
    return options;
}

// Lists the arguments of Make in the order they are sent: class, place, properties, data. "/"
// stands for no place, since an object path cannot be empty, and the data defaults to an empty
// string because a D-Bus variant must hold some value.
QVariantList makeArguments(const QString& className, const QString& at, const QVariantMap& properties, const QVariant& data = QString())
{
    return {className, QVariant::fromValue(QDBusObjectPath(at.isEmpty() ? QStringLiteral("/") : at)), properties,
            QVariant::fromValue(QDBusVariant(data))};
}

// Returns 0 or throws. The caller must have made sure that there is a first argument and that it
// is one of Options.
int run(const QStringList& arguments, QTextStream& out)
{
    const QString option = arguments.first();
    const QStringList rest = arguments.mid(1);
    // Checks the smallest count alone, so that rest.at() below stays in range; branches with
    // optional arguments check the exact shapes themselves.
    const auto need = [&](qsizetype count, const char* usage) {
        if (rest.size() < count)
            throw Failure{QStringLiteral("Usage: corvale %1 %2").arg(option, QLatin1String(usage)), 2};
    };
    Client client;
    if (!client.isProgramRunning())
        throw Failure{QStringLiteral("Corvale is not running.")};
    if (option == QLatin1String("--make-note")) {
        need(2, "TITLE TEXT [--group OBJECT]");
        QString at;
        // Either two arguments or four with --group third; three, or another word in that place,
        // gives the usage text.
        if (rest.size() == 4 && rest.at(2) == QLatin1String("--group"))
            at = client.resolve(rest.at(3));
        else if (rest.size() != 2)
            throw Failure{QStringLiteral("Usage: corvale --make-note TITLE TEXT [--group OBJECT]"), 2};
        QVariantMap properties;
        // A blank title is left out rather than sent as an empty Name. Otherwise the title goes as
        // typed, with its outer spaces.
        if (!rest.at(0).trimmed().isEmpty())
            properties.insert(QStringLiteral("Name"), rest.at(0));
        out << client.application(QStringLiteral("Make"), makeArguments(QStringLiteral("note"), at, properties, rest.at(1)))
                   .arguments().value(0).value<QDBusObjectPath>().path()
            << '\n';
        return 0;
    }
    if (option == QLatin1String("--import") || option == QLatin1String("--import-url")) {
        const bool web = option == QLatin1String("--import-url");
        QStringList given;
        const QVariantMap options = importOptions(client, rest, web, &given);
        // Checked after the options are taken out, so what counts here is the plain arguments: one
        // or more files, but exactly one address.
        if (given.isEmpty() || (web && given.size() != 1))
            throw Failure{web ? QStringLiteral("Usage: corvale --import-url URL [--name NAME] [--as bookmark|archive|pdf] [options]")
                              : QStringLiteral("Usage: corvale --import FILE... [--copy|--link|--move] [options]"),
                          2};
        if (web) {
            client.application(QStringLiteral("ImportURL"), {given.first(), options});
        } else {
            QStringList paths;
            // The program has its own working directory, so paths are made absolute against this
            // process's: ../x.pdf given in /tmp/docs is sent as /tmp/x.pdf.
            for (const QString& path : given)
                paths.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
            client.application(QStringLiteral("ImportFiles"), {paths, options});
        }
        return 0;
    }
    if (option == QLatin1String("--make-group") || option == QLatin1String("--make-folder") || option == QLatin1String("--make-label")) {
        QVariantMap properties;
        QString at;
        QString className;
        if (option == QLatin1String("--make-label")) {
            need(2, "NAME COLOR");
            className = QStringLiteral("label");
            properties.insert(QStringLiteral("Color"), rest.at(1));
        } else if (option == QLatin1String("--make-folder")) {
            need(1, "NAME [--in OBJECT]");
            className = QStringLiteral("folder");
            // The name alone or the name with --in OBJECT is accepted, so one or three arguments.
            if (rest.size() == 3 && rest.at(1) == QLatin1String("--in"))
                at = client.resolve(rest.at(2));
            else if (rest.size() != 1)
                throw Failure{QStringLiteral("Usage: corvale --make-folder NAME [--in OBJECT]"), 2};
        } else {
            need(1, "NAME");
            className = QStringLiteral("group");
        }
        // Shared by the three kinds; each branch above has already made sure that the first
        // argument exists.
        properties.insert(QStringLiteral("Name"), rest.at(0));
        out << client.application(QStringLiteral("Make"), makeArguments(className, at, properties)).arguments().value(0).value<QDBusObjectPath>().path()
            << '\n';
        return 0;
    }
    if (option == QLatin1String("--get")) {
        need(2, "OBJECT PROPERTY");
        out << printable(client.property(client.resolve(rest.at(0)), rest.at(1))) << '\n';
        return 0;
    }
    if (option == QLatin1String("--set")) {
        need(3, "OBJECT PROPERTY VALUE");
        client.setProperty(client.resolve(rest.at(0)), rest.at(1), rest.at(2));
        return 0;
    }
    // What remains is --list-group.
    need(1, "OBJECT");
    const QString group = client.resolve(rest.at(0));
    // Every item costs at least two more calls, one for its identifier and one for its name, so a
    // group of 50 needs over 100. A failure part way ends the listing, with the lines already
    // written still printed.
    for (const QDBusObjectPath& item : qdbus_cast<QList<QDBusObjectPath>>(client.property(group, QStringLiteral("Items")).value<QDBusArgument>()))
        out << client.property(item.path(), QStringLiteral("Id")).toString() << '\t'
            << client.property(item.path(), QStringLiteral("Name")).toString() << '\n';
    return 0;
}

} // namespace

int CVScriptingClient::runCommandLine(const QStringList& arguments)
{
    // -1 tells the caller that the arguments are not meant for this client; nothing has been
    // printed and the bus has not been touched.
    if (arguments.isEmpty() || !Options.contains(arguments.first()))
        return -1;
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        return run(arguments, out);
    } catch (const Failure& failure) {
        // The output is buffered, so it is flushed before the message is written to keep the two
        // in order on a terminal.
        out.flush();
        err << failure.message << '\n';
        return failure.status;
    }
}
