/*
 * Exercises the scripting interface end to end: each fixture test opens a library, registers the
 * scripting model on a session bus and calls it from a second connection in the same process, then
 * checks the bus replies against the library's own objects and the files on disk. Since the
 * program that asks also has to answer, calls are sent asynchronously and the event loop runs
 * until the reply is in. Objects are made with the Make command, and the path it returns is the
 * handle for later reads, writes and commands. File imports and exports are only queued when their
 * command answers, so their results are looked at once the copy manager is idle. The path encoding
 * is tested alone at the end, without bus or library.
 */
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVScriptingModel.h"
#include "exchange/CVSyncOperationSource.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "model/CVTag.h"
#include "model/CVSyncService.h"
#include "model/CVTrashFolder.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/BlockOperation.h"
#include "platform/core/Operation.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/panel/ScriptedPresenter.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/platform/desktop/PrivateDesktopSession.h"
#include "tests/support/TestHelpers.h"

#include <future>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QXmlStreamReader>

#include <atomic>
#include <thread>

namespace {

using Paths = QList<QDBusObjectPath>;

// The scripting objects of an open library, reached over a private session bus from a connection of
// the test's own, as a script's process reaches them.
class ScriptingTest : public ::testing::Test {
protected:
    // Order matters here: the private session must exist before the model registers and the client
    // connects, since both go to the session bus. A failed assertion ends the set-up and skips the
    // test body, but TearDown still runs.
    void SetUp() override
    {
        test::PrivateDesktopSession::shared();
        // Two separate folders: one holds the library, the other holds files to import, which
        // ImportFiles refuses when they lie inside the library.
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
        // Set before the library is loaded, so that whatever the loading raises already goes to
        // the scripted presenter and terminator.
        manager.setAlertPresenter(&alerts);
        manager.setApplicationTerminator(&terminator);
        // The library lies two levels below the root, so importing the root itself would take in
        // the library. The path is kept because one test closes the library and opens it again
        // from the same place.
        libraryPath = root + QStringLiteral("/Scripts/Scripts.cvlibrary");
        ASSERT_TRUE(manager.loadLibraryAtPath(libraryPath));
        // Installing hands back the presenter that was in place. It is owned here until TearDown
        // installs it again.
        previousPresenter = platform::Presenter::install(std::make_unique<platform::ScriptedPresenter>());
        model = std::make_unique<CVScriptingModel>();
        ASSERT_TRUE(model->registerOnSessionBus());
        // A connection opened under its own name has its own address on the bus, so calls really
        // travel over it and are not short-cut within the model's connection.
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("script client")));
        ASSERT_TRUE(client->isConnected());
    }

    // Takes things down from the outside in: running copies first, then the client, the model and
    // the library, and only then the folder on disk and the stored preference.
    void TearDown() override
    {
        // Copy jobs work on the library's files, so they get up to 20 seconds to end before it is
        // closed. The result is not checked: after a timeout the teardown simply goes on.
        platform::MainThread::waitUntil([] { return CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000);
        // A QDBusConnection object is a reference to a shared connection, which closes only when
        // the last reference is gone. Both the object and the name must go, or the next test would
        // get this old connection back under the same name.
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("script client"));
        // The model goes before the library whose objects it exposes.
        model.reset();
        manager.saveAndCloseLibrary();
        // The manager outlives the fixture, while the presenter and the terminator are members of
        // it. Left in place, the pointers would dangle once the test object is destroyed.
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        platform::Presenter::install(std::move(previousPresenter));
        QDir(manager.librariesPath()).removeRecursively();
        // The defaults outlive a single test, so the remembered location is removed rather than
        // left pointing at a library that belonged to this one.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    // Calls over the bus and waits (running the program's loop, which answers) for the reply.
    QDBusMessage send(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments)
    {
        // The call is addressed to the unique name of the process's own session connection, so it
        // reaches this model without relying on a well-known service name.
        QDBusMessage call =
            QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), path, interface, method);
        call.setArguments(arguments);
        // A blocking call would hold up the very loop that has to produce the answer, and both
        // sides would wait until the timeout.
        QDBusPendingCall pending = client->asyncCall(call, 30000);
        // A non-fatal check, because a fatal one cannot be used in a function that returns a
        // value. Without an answer the returned message is neither a reply nor an error, so
        // callers that compare its type with ReplyMessage fail as well.
        EXPECT_TRUE(test::runUntil([&] { return pending.isFinished(); }, 30000)) << "no answer to " << method.toStdString();
        return pending.reply();
    }

    // Commands are methods of the application object; the objects they act on are passed as path
    // arguments.
    QDBusMessage command(const QString& method, const QVariantList& arguments)
    {
        return send(CVScriptingModel::ApplicationPath, CVScriptingModel::ApplicationInterface, method, arguments);
    }

    // Returns the whole message rather than the value, so that tests can also look at the error of
    // a refused read.
    QDBusMessage get(const QString& path, const QString& interface, const QString& name)
    {
        return send(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
    }

    // The standard Set method takes its value as a D-Bus variant. The QDBusVariant wrapper is what
    // makes it one; without it the value would be sent under its bare type and the signature would
    // not match.
    QDBusMessage set(const QString& path, const QString& interface, const QString& name, const QVariant& value)
    {
        return send(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                    {interface, name, QVariant::fromValue(QDBusVariant(value))});
    }

    // The value of a property read over the bus; fails the test on an error.
    QVariant value(const QString& path, const QString& interface, const QString& name)
    {
        const QDBusMessage reply = get(path, interface, name);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name.toStdString() << ": " << reply.errorMessage().toStdString();
        // Get answers with a variant inside the argument list, hence the two unwrapping steps.
        // After an error the result is an invalid QVariant, and the test carries on with it.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // Reads a property that is a list of object paths. Inside a variant, Qt leaves such an array
    // as an undecoded QDBusArgument, which is why it needs qdbus_cast, while a single path can be
    // taken out directly.
    Paths paths(const QString& path, const QString& interface, const QString& name)
    {
        return qdbus_cast<Paths>(value(path, interface, name).value<QDBusArgument>());
    }

    // Makes an object and returns its path, or an empty string if the command failed. D-Bus has
    // neither an empty object path nor a null value, so "/" stands for no place given and an empty
    // string for no data. It expects success, so tests of refusals send Make themselves.
    QString madeObject(const QString& className, const QVariantMap& properties, const QVariant& data = QString(),
                       const QString& at = QStringLiteral("/"))
    {
        const QDBusMessage reply = command(QStringLiteral("Make"), {className, QVariant::fromValue(QDBusObjectPath(at)), properties,
                                                                    QVariant::fromValue(QDBusVariant(data))});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }

    // The error message of a failed command, empty when it succeeded.
    static QString failure(const QDBusMessage& reply, const QString& name = CVScriptingModel::CommandError)
    {
        // Anything but an error gives an empty string, so a test that wants a refusal must check
        // that the text is not empty.
        if (reply.type() != QDBusMessage::ErrorMessage)
            return QString();
        // The error's name is checked on the way, so a refusal for another reason than the
        // expected one fails even where the caller only asks whether there was a message.
        EXPECT_EQ(reply.errorName(), name) << reply.errorMessage().toStdString();
        return reply.errorMessage();
    }

    // Writes the file each time it is called, so asking for the same name again gives the same
    // path and the same contents.
    QString outsideFile(const QString& name)
    {
        const QString path = QDir(outside).filePath(name);
        test::writeFile(path, "contents");
        return path;
    }

    // The assertion is fatal only for this helper: after a timeout it returns, the test is marked
    // as failed, and the caller's next lines still run.
    void waitForCopyJobs()
    {
        ASSERT_TRUE(platform::MainThread::waitUntil([] { return CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000));
    }

    // The one manager of the process, shared by all tests here, which is why TearDown undoes each
    // thing SetUp hangs on it.
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter alerts;
    RecordingTerminator terminator;
    std::unique_ptr<platform::Presenter> previousPresenter;
    std::unique_ptr<CVScriptingModel> model;
    std::unique_ptr<QDBusConnection> client;
    QString root;
    QString outside;
    QString libraryPath;
};

const QString& App = CVScriptingModel::ApplicationPath;
const QString& AppInterface = CVScriptingModel::ApplicationInterface;
const QString& ItemInterface = CVScriptingModel::ItemInterface;
const QString& GroupInterface = CVScriptingModel::GroupInterface;

// Follows one note through reads, accepted writes and refused writes, then looks at the objects
// around it: its tags, a group, the root and trash folders. Several steps build on earlier ones,
// so their order cannot be changed freely.
TEST_F(ScriptingTest, ItemGroupAndTagPropertiesAreReadAndSet)
{
    // The rating is passed as an integer, although the property is a double; it reads back as 3.0.
    const QString note = madeObject(QStringLiteral("note"), {{QStringLiteral("rating"), 3}}, QStringLiteral("Shopping list\nmilk"));
    ASSERT_TRUE(note.startsWith(App + QStringLiteral("/Item/")));
    EXPECT_EQ(value(note, ItemInterface, QStringLiteral("Rating")).toDouble(), 3.0);
    EXPECT_EQ(value(note, ItemInterface, QStringLiteral("ItemType")).toInt(), 1);
    EXPECT_TRUE(value(note, ItemInterface, QStringLiteral("AbsoluteLibraryURL")).toString().startsWith(QStringLiteral("file:///")));

    // Settable keys change the item; the rest are refused with the standard errors.
    EXPECT_EQ(set(note, ItemInterface, QStringLiteral("Rating"), 7.0).type(), QDBusMessage::ReplyMessage);
    // A rating above the range is accepted and capped, not refused: 7.0 was set and 5.0 is stored.
    EXPECT_EQ(value(note, ItemInterface, QStringLiteral("Rating")).toDouble(), 5.0);
    EXPECT_EQ(set(note, ItemInterface, QStringLiteral("Comments"), QStringLiteral("for Saturday")).type(), QDBusMessage::ReplyMessage);
    // The string is split at the comma, so the note ends up with two tags, which the checks below
    // count on.
    EXPECT_EQ(set(note, ItemInterface, QStringLiteral("TagString"), QStringLiteral("food, errands")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(set(note, ItemInterface, QStringLiteral("Name"), QStringLiteral("Groceries")).type(), QDBusMessage::ReplyMessage);
    const QString id = value(note, ItemInterface, QStringLiteral("Id")).toString();
    // The item is fetched straight from the library by its identifier, to show that the writes
    // reached the object itself and not just the answers on the bus.
    CVItem* item = dynamic_cast<CVItem*>(CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Item"), manager.managedObjectContext(), id));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->comments(), QStringLiteral("for Saturday"));
    EXPECT_EQ(item->name(), QStringLiteral("Groceries"));
    EXPECT_EQ(item->tags().size(), 2);
    EXPECT_EQ(failure(set(note, ItemInterface, QStringLiteral("Id"), QStringLiteral("x")), QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly")).isEmpty(), false);
    EXPECT_FALSE(failure(set(note, ItemInterface, QStringLiteral("Kind"), QStringLiteral("x")), QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly")).isEmpty());
    // The name of the property is right here but the type is not: text that is no number gives
    // InvalidArgs, not a rating of zero.
    EXPECT_FALSE(failure(set(note, ItemInterface, QStringLiteral("Rating"), QStringLiteral("high")), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")).isEmpty());
    // A key the interface does not list counts as unknown, which is a different error from one
    // that is listed but cannot be written.
    EXPECT_FALSE(failure(get(note, ItemInterface, QStringLiteral("Password")), QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty")).isEmpty());
    // The path is well formed but no label stands behind it. That is refused with the model's own
    // command error, the default of failure(), not with one of the standard property errors.
    EXPECT_FALSE(failure(set(note, ItemInterface, QStringLiteral("Label"), QVariant::fromValue(QDBusObjectPath(App + QStringLiteral("/Label/nothing")))))
                     .isEmpty());

    // The tags are elements of the application (they have items) and list the note.
    const Paths tags = paths(App, AppInterface, QStringLiteral("Tags"));
    // Fatal, because the first element is taken further down, which an empty list does not have.
    ASSERT_EQ(tags.size(), 2);
    for (const QDBusObjectPath& tag : tags) {
        EXPECT_TRUE(tag.path().startsWith(App + QStringLiteral("/Tag/")));
        // Both tags came from the one tag string, so each must list exactly this note.
        EXPECT_EQ(paths(tag.path(), GroupInterface, QStringLiteral("Items")), Paths{QDBusObjectPath(note)});
        // A tag's own tag string is taken and ignored.
        EXPECT_EQ(set(tag.path(), GroupInterface, QStringLiteral("TagString"), QStringLiteral("other")).type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(value(tag.path(), GroupInterface, QStringLiteral("TagString")).toString().isEmpty());
    }
    // The same path is used before and after the renaming, so it cannot depend on the tag's name.
    EXPECT_EQ(set(tags.first().path(), GroupInterface, QStringLiteral("Name"), QStringLiteral("groceries")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(value(tags.first().path(), GroupInterface, QStringLiteral("Name")).toString(), QStringLiteral("groceries"));

    // A group: made top-level, renamed, listed among the application's groups.
    const QString group = madeObject(QStringLiteral("group"), {{QStringLiteral("name"), QStringLiteral("Work")}});
    EXPECT_EQ(value(group, GroupInterface, QStringLiteral("GroupType")).toInt(), int(CVItemGroupType));
    EXPECT_EQ(set(group, GroupInterface, QStringLiteral("Name"), QStringLiteral("Projects")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(value(group, GroupInterface, QStringLiteral("Name")).toString(), QStringLiteral("Projects"));
    EXPECT_TRUE(paths(App, AppInterface, QStringLiteral("Groups")).contains(QDBusObjectPath(group)));

    // Root and trash are properties, not elements; a folder under the root is an element.
    const QString trash = value(App, AppInterface, QStringLiteral("TrashFolder")).value<QDBusObjectPath>().path();
    const QString rootFolder = value(App, AppInterface, QStringLiteral("RootFolder")).value<QDBusObjectPath>().path();
    // The expected paths come from the library's own folders by way of pathForObject, so bus and
    // library must agree on which objects these are.
    EXPECT_EQ(trash, CVScriptingModel::pathForObject(manager.library()->trashFolder()).path());
    EXPECT_EQ(rootFolder, CVScriptingModel::pathForObject(manager.library()->rootFolder()).path());
    const QString folder = madeObject(QStringLiteral("folder"), {{QStringLiteral("name"), QStringLiteral("Top")}});
    const Paths groups = paths(App, AppInterface, QStringLiteral("Groups"));
    EXPECT_FALSE(groups.contains(QDBusObjectPath(trash)));
    EXPECT_FALSE(groups.contains(QDBusObjectPath(rootFolder)));
    EXPECT_TRUE(groups.contains(QDBusObjectPath(folder)));
    // The trash's tag string and auto-tagging are taken and ignored.
    EXPECT_EQ(set(trash, GroupInterface, QStringLiteral("TagString"), QStringLiteral("x")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(set(trash, CVScriptingModel::FolderInterface, QStringLiteral("AutoTagSubfolders"), true).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(value(trash, CVScriptingModel::FolderInterface, QStringLiteral("AutoTagSubfolders")).toBool());
    // The list of items is for reading only; even writing an empty list is refused.
    EXPECT_FALSE(failure(set(App, AppInterface, QStringLiteral("Items"), QVariant::fromValue(Paths{})),
                         QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly")).isEmpty());
}

// Covers the two kinds of lookup. By identifier the match is exact; by name a pattern is allowed,
// and a failed search is an error of its own rather than an empty path.
TEST_F(ScriptingTest, LookupsFindByIdentifierAndNamePattern)
{
    const QString group = madeObject(QStringLiteral("group"), {{QStringLiteral("name"), QStringLiteral("Work Notes")}});
    const QString id = value(group, GroupInterface, QStringLiteral("Id")).toString();
    EXPECT_EQ(command(QStringLiteral("GroupWithUniqueID"), {id}).arguments().value(0).value<QDBusObjectPath>().path(), group);
    // The pattern matches without regard to case and the star takes the rest: "work*" finds "Work
    // Notes".
    EXPECT_EQ(command(QStringLiteral("GroupWithName"), {QStringLiteral("work*")}).arguments().value(0).value<QDBusObjectPath>().path(), group);
    EXPECT_FALSE(failure(command(QStringLiteral("GroupWithName"), {QStringLiteral("Play*")}), CVScriptingModel::NotFoundError).isEmpty());
    // The library group is found by the name it shows.
    EXPECT_EQ(command(QStringLiteral("GroupWithName"), {QStringLiteral("library")}).arguments().value(0).value<QDBusObjectPath>().path(),
              CVScriptingModel::pathForObject(manager.library()->libraryGroup()).path());
    EXPECT_FALSE(failure(command(QStringLiteral("LabelWithName"), {QStringLiteral("Nope")}), CVScriptingModel::NotFoundError).isEmpty());
    // A tag without items is no element and is not found by name, but its path still answers.
    CVTag* tag = CVTag::tagWithName(QStringLiteral("lonely"));
    ASSERT_NE(tag, nullptr);
    EXPECT_FALSE(failure(command(QStringLiteral("TagWithName"), {QStringLiteral("lonely")}), CVScriptingModel::NotFoundError).isEmpty());
    // The lookup by identifier does not ask whether the tag has items, so it finds the one the
    // search by name has just passed over.
    EXPECT_EQ(command(QStringLiteral("TagWithUniqueID"), {tag->identifier()}).arguments().value(0).value<QDBusObjectPath>().path(),
              CVScriptingModel::pathForObject(tag).path());
    EXPECT_EQ(value(CVScriptingModel::pathForObject(tag).path(), GroupInterface, QStringLiteral("Name")).toString(), QStringLiteral("lonely"));
}

// A script may keep a path for longer than the library stays open, so the paths from before
// closing must name the same objects after opening it again.
TEST_F(ScriptingTest, ObjectPathsStayTheSameWhenTheLibraryIsOpenedAgain)
{
    const QString note = madeObject(QStringLiteral("note"), {}, QStringLiteral("Remember me"));
    const QString folder = madeObject(QStringLiteral("folder"), {{QStringLiteral("name"), QStringLiteral("Archive")}});
    const QString id = value(note, ItemInterface, QStringLiteral("Id")).toString();
    // Closing also saves, and the note and the folder have to be stored to be found again below.
    ASSERT_TRUE(manager.saveAndCloseLibrary());
    // While no library is open, nothing is answered as if one were.
    EXPECT_FALSE(failure(get(note, ItemInterface, QStringLiteral("Name")), QStringLiteral("org.freedesktop.DBus.Error.UnknownObject")).isEmpty());
    // The two refusals differ: the note's path has no object behind it now, while the application
    // object is still there and answers that it cannot serve the command.
    EXPECT_FALSE(failure(command(QStringLiteral("ItemWithUniqueID"), {id}), CVScriptingModel::BusyError).isEmpty());
    ASSERT_TRUE(manager.loadLibraryAtPath(libraryPath));
    EXPECT_EQ(command(QStringLiteral("ItemWithUniqueID"), {id}).arguments().value(0).value<QDBusObjectPath>().path(), note);
    // The note was made without a name, so its text serves as one.
    EXPECT_EQ(value(note, ItemInterface, QStringLiteral("Name")).toString(), QStringLiteral("Remember me"));
    EXPECT_EQ(value(folder, GroupInterface, QStringLiteral("Name")).toString(), QStringLiteral("Archive"));
}

// Checks the introspection data twice, with Qt's XML reader and with the gdbus tool, then looks
// for a few members in what the tool prints.
TEST_F(ScriptingTest, IntrospectionNamesTheInterfacesAndValidates)
{
    const QString note = madeObject(QStringLiteral("note"), {}, QStringLiteral("Introspected"));
    const QString folder = madeObject(QStringLiteral("folder"), {{QStringLiteral("name"), QStringLiteral("Inner")}});
    // Four kinds of node: the application, an item, a folder, and the container above the groups,
    // which is no library object itself.
    for (const QString& path : QStringList{App, note, folder, App + QStringLiteral("/Group")}) {
        const QDBusMessage reply = send(path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const QString xml = reply.arguments().value(0).toString();
        QXmlStreamReader reader(xml);
        // The reader also counts as being at its end once it meets an error, so the loop stops on
        // malformed XML and the error is looked at afterwards.
        while (!reader.atEnd())
            reader.readNext();
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << xml.toStdString();
        // The desktop's own parser takes it too.
        QProcess gdbus;
        // The tool is a separate process that asks this one over the bus. The loop therefore has
        // to keep running while it works; waiting with QProcess::waitForFinished would leave its
        // question unanswered.
        gdbus.start(QStringLiteral("gdbus"), {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                              QDBusConnection::sessionBus().baseService(), QStringLiteral("--object-path"), path});
        ASSERT_TRUE(test::runUntil([&] { return gdbus.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(gdbus.exitCode(), 0) << gdbus.readAllStandardError().toStdString();
        const QString parsed = QString::fromUtf8(gdbus.readAllStandardOutput());
        if (path == App) {
            EXPECT_TRUE(parsed.contains(QStringLiteral("interface ") + AppInterface));
            // The letters are D-Bus type codes: "ao" is an array of object paths, "d" a double and
            // "s" a string.
            EXPECT_TRUE(parsed.contains(QStringLiteral("readonly ao Items")));
            EXPECT_TRUE(parsed.contains(QStringLiteral("ImportFiles(")));
        } else if (path == note) {
            EXPECT_TRUE(parsed.contains(QStringLiteral("readwrite d Rating")));
            EXPECT_TRUE(parsed.contains(QStringLiteral("readonly s AbsoluteFileURL")));
        } else if (path == folder) {
            EXPECT_TRUE(parsed.contains(CVScriptingModel::FolderInterface));
        } else {
            // The container must list the folder as a child. QFileInfo only serves to cut off the
            // last part of the object path here; no file is involved.
            EXPECT_TRUE(parsed.contains(QFileInfo(folder).fileName())) << parsed.toStdString();
        }
    }
}

// First sends calls that must be refused and shows that they leave the library as it was, then
// makes one good import and checks that each option arrived at the item.
TEST_F(ScriptingTest, ImportFilesChecksPathsAndOptions)
{
    const QString inside = QDir(manager.libraryFolderPath()).filePath(QStringLiteral("inside.txt"));
    test::writeFile(inside, "in the library");
    const QString label = madeObject(QStringLiteral("label"), {{QStringLiteral("name"), QStringLiteral("Red")},
                                                              {QStringLiteral("color"), QStringLiteral("#ff0000")}});
    // Each row has a single fault and a part of the message it must give. The rows about options
    // use a file that exists outside the library, so that only the option can be the reason for
    // the refusal.
    const struct {
        QStringList files;
        QVariantMap options;
        QString message;
    } refused[] = {
        {{}, {}, QStringLiteral("No files specified.")},
        {{QDir(outside).filePath(QStringLiteral("missing.txt"))}, {}, QStringLiteral("there is no file at that path")},
        {{QStringLiteral("relative.txt")}, {}, QStringLiteral("absolute path")},
        {{inside}, {}, QStringLiteral("inside the library folder")},
        {{root}, {}, QStringLiteral("holds the library folder")},
        {{outsideFile(QStringLiteral("a.txt"))}, {{QStringLiteral("label"), QVariant::fromValue(QDBusObjectPath(App + QStringLiteral("/Label/none")))}},
         QStringLiteral("There is no label")},
        {{outsideFile(QStringLiteral("a.txt"))}, {{QStringLiteral("fileImportOperationType"), 5}}, QStringLiteral("0 (copy)")},
        {{outsideFile(QStringLiteral("a.txt"))}, {{QStringLiteral("colour"), QStringLiteral("red")}}, QStringLiteral("Unknown option")},
    };
    // Counted before the refused calls. Jobs are waited for before the second count, since an
    // import queued by mistake would otherwise show up too late to be noticed.
    const qsizetype before = manager.library()->libraryGroup()->items().size();
    for (const auto& c : refused)
        EXPECT_TRUE(failure(command(QStringLiteral("ImportFiles"), {c.files, c.options})).contains(c.message)) << c.message.toStdString();
    waitForCopyJobs();
    EXPECT_EQ(manager.library()->libraryGroup()->items().size(), before);

    // A good import carries its options to the new item; the answer comes when the job is queued.
    const QString file = outsideFile(QStringLiteral("report.txt"));
    // The file is given as a file URL this time. The rating of 9 is above the range, and the tag
    // string has blanks, an empty entry and a trailing comma.
    const QDBusMessage reply = command(QStringLiteral("ImportFiles"),
                                       {QStringList{QUrl::fromLocalFile(file).toString()},
                                        QVariantMap{{QStringLiteral("rating"), 9}, {QStringLiteral("label"), QVariant::fromValue(QDBusObjectPath(label))},
                                                    {QStringLiteral("tagsString"), QStringLiteral(" one, ,two ,")}}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(reply.arguments().value(0).toBool());
    // The answer only says that the job was taken, so the item can be expected in the library
    // group only after this wait.
    waitForCopyJobs();
    CVItem* imported = nullptr;
    for (CVItem* item : manager.library()->libraryGroup()->items())
        if (item->filename() == QLatin1String("report.txt"))
            imported = item;
    ASSERT_NE(imported, nullptr);
    // Capped as in a property write: 9 becomes 5.
    EXPECT_EQ(imported->rating(), 5.0);
    // Without a label the comparison is made with an empty string, so a missing one fails the
    // check instead of dereferencing null.
    EXPECT_EQ(imported->label() ? imported->label()->name() : QString(), QStringLiteral("Red"));
    QStringList tagNames;
    for (CVTag* tag : imported->tags())
        tagNames.append(tag->name());
    // Sorted because the order in which the tags are returned is not part of what is tested. From
    // " one, ,two ," the blanks are trimmed and the empty entries dropped, which leaves "one" and
    // "two".
    tagNames.sort();
    EXPECT_EQ(tagNames, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    // No operation was chosen, and the source is still there: the import copies by default and
    // does not move.
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(ScriptingTest, ImportURLTakesOnlyWebAddressesAndMakesBookmarksAtOnce)
{
    // Blanks alone count as no address at all. The last two rows are well-formed URLs and are
    // refused for their scheme, with another message than text that is no URL.
    const struct {
        QString url;
        QString message;
    } refused[] = {
        {QStringLiteral("  "), QStringLiteral("No URL specified.")},
        {QStringLiteral("not a url"), QStringLiteral("Invalid URL specified.")},
        {QStringLiteral("file:///etc/passwd"), QStringLiteral("Only http and https")},
        {QStringLiteral("javascript:alert(1)"), QStringLiteral("Only http and https")},
    };
    for (const auto& c : refused)
        EXPECT_TRUE(failure(command(QStringLiteral("ImportURL"), {c.url, QVariantMap{}})).contains(c.message)) << c.url.toStdString();

    const QDBusMessage reply = command(QStringLiteral("ImportURL"), {QStringLiteral("https://example.org/page"),
                                                                    QVariantMap{{QStringLiteral("webLinkImportType"), 0}}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    CVItem* bookmark = nullptr;
    // Searched right after the reply, without waiting for copy jobs: for this import type the item
    // must already exist when the command answers.
    for (CVItem* item : manager.library()->libraryGroup()->items())
        if (item->itemType() == 6)
            bookmark = item;
    ASSERT_NE(bookmark, nullptr);
    EXPECT_EQ(bookmark->name(), QStringLiteral("example.org"));
}

// Goes through the refusals of Make for each class, then through the rule for folder names, where
// the place a folder is made at decides whether its name is taken.
TEST_F(ScriptingTest, MakeNamesItsErrors)
{
    // Rows differ in one respect from a call that would work, with one exception: the label
    // without any properties lacks both name and color, and the message shows that the name is
    // asked for first. An empty string counts as no note text, while the number 42 is text of the
    // wrong type.
    const struct {
        QString className;
        QVariantMap properties;
        QVariant data;
        QString message;
    } refused[] = {
        {QStringLiteral("note"), {}, QString(), QStringLiteral("No note text specified in \"with data\" parameter.")},
        {QStringLiteral("note"), {}, 42, QStringLiteral("Note text is not plain text.")},
        {QStringLiteral("note"), {{QStringLiteral("Id"), QStringLiteral("x")}}, QStringLiteral("text"), QStringLiteral("cannot be set")},
        {QStringLiteral("group"), {}, QString(), QStringLiteral("No name specified for new group.")},
        {QStringLiteral("folder"), {}, QString(), QStringLiteral("No name specified for new folder.")},
        {QStringLiteral("label"), {{QStringLiteral("name"), QStringLiteral("Blue")}}, QString(), QStringLiteral("No color specified for new label.")},
        {QStringLiteral("label"), {}, QString(), QStringLiteral("No name specified for new label.")},
        {QStringLiteral("window"), {}, QString(), QStringLiteral("cannot be made")},
    };
    for (const auto& c : refused)
        EXPECT_TRUE(failure(command(QStringLiteral("Make"), {c.className, QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))), c.properties,
                                                           QVariant::fromValue(QDBusVariant(c.data))}))
                        .contains(c.message))
            << c.message.toStdString();

    // Folder names are unique among siblings only; a folder made at a smart group goes under the root.
    const QString first = madeObject(QStringLiteral("folder"), {{QStringLiteral("name"), QStringLiteral("Letters")}});
    // The first "Letters" was made at "/" as well, so both would have the same parent and the
    // second is refused.
    EXPECT_EQ(failure(command(QStringLiteral("Make"), {QStringLiteral("folder"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))),
                                                       QVariantMap{{QStringLiteral("name"), QStringLiteral("Letters")}},
                                                       QVariant::fromValue(QDBusVariant(QString()))})),
              QStringLiteral("A folder with that name already exists."));
    // The same name is accepted here, because the new folder goes into the first one and has no
    // sibling called that.
    const QString nested = madeObject(QStringLiteral("folder"), {{QStringLiteral("name"), QStringLiteral("Letters")}}, QString(), first);
    EXPECT_EQ(value(nested, CVScriptingModel::FolderInterface, QStringLiteral("Parent")).value<QDBusObjectPath>().path(), first);
    // The folder has a real directory on disk by the time Make has answered; there is no copy job
    // to wait for.
    EXPECT_TRUE(QFileInfo(QUrl(value(nested, CVScriptingModel::FolderInterface, QStringLiteral("AbsoluteFileURL")).toString()).toLocalFile()).isDir());
    EXPECT_EQ(paths(first, CVScriptingModel::FolderInterface, QStringLiteral("Folders")), Paths{QDBusObjectPath(nested)});
}

// What Add and Remove do depends on both the kind of objects listed and the kind of target. One
// note is taken through the whole course: trashed, taken out, exported, trashed again and deleted.
// Each step starts from where the last one left it.
TEST_F(ScriptingTest, AddRemoveAndExportFollowTheirTargets)
{
    const QString note = madeObject(QStringLiteral("note"), {{QStringLiteral("tagString"), QStringLiteral("keep")}}, QStringLiteral("Moving note"));
    const QString group = madeObject(QStringLiteral("group"), {{QStringLiteral("name"), QStringLiteral("Plain")}});
    const Paths tags = paths(note, ItemInterface, QStringLiteral("Tags"));
    ASSERT_EQ(tags.size(), 1);
    // These wrap a path string in its D-Bus type, alone or as a list of one. A plain QString would
    // be sent as a string, not as an object path.
    const auto o = [](const QString& path) { return QVariant::fromValue(QDBusObjectPath(path)); };
    const auto list = [](const QString& path) { return QVariant::fromValue(Paths{QDBusObjectPath(path)}); };

    // The kind of the listed objects decides what target is wanted: tags go to an item, items go
    // to a group. A list holding a group is neither, and is refused whatever the target is.
    EXPECT_EQ(failure(command(QStringLiteral("Add"), {QVariant::fromValue(tags), o(group)})),
              QStringLiteral("Must specify a corvale item as 'to' parameter when adding tags."));
    EXPECT_EQ(failure(command(QStringLiteral("Add"), {list(note), o(note)})), QStringLiteral("Must specify a group as 'to' parameter when adding items."));
    EXPECT_EQ(failure(command(QStringLiteral("Add"), {list(group), o(group)})),
              QStringLiteral("Neither a list of items or a list of tags were specified."));
    EXPECT_EQ(failure(command(QStringLiteral("Remove"), {QVariant::fromValue(tags), o(group)})),
              QStringLiteral("Must specify a corvale item as 'from' parameter when removing tags."));
    const QString libraryGroup = CVScriptingModel::pathForObject(manager.library()->libraryGroup()).path();
    const QString trash = CVScriptingModel::pathForObject(manager.library()->trashFolder()).path();

    // Removing from the library group trashes; adding a trashed item to a plain group takes it out first.
    ASSERT_EQ(command(QStringLiteral("Remove"), {list(note), o(libraryGroup)}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(value(note, ItemInterface, QStringLiteral("Folder")).value<QDBusObjectPath>().path(), trash);
    ASSERT_EQ(command(QStringLiteral("Add"), {list(note), o(group)}).type(), QDBusMessage::ReplyMessage);
    // The path "/" stands for no folder: the note has left the trash and now lies in none.
    EXPECT_EQ(value(note, ItemInterface, QStringLiteral("Folder")).value<QDBusObjectPath>().path(), QStringLiteral("/"));
    EXPECT_EQ(paths(group, GroupInterface, QStringLiteral("Items")), Paths{QDBusObjectPath(note)});
    // The tag paths were read before the note was trashed and still name its tags.
    ASSERT_EQ(command(QStringLiteral("Remove"), {QVariant::fromValue(tags), o(note)}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(paths(note, ItemInterface, QStringLiteral("Tags")).isEmpty());

    // Export: a group into a folder of its name; a destination that is no folder is refused.
    const QString destination = test::makeTemporaryFolder(QStringLiteral("exported"));
    // Nothing exists at this path. Export does not create the destination, it refuses it.
    EXPECT_EQ(failure(command(QStringLiteral("Export"), {list(group), QDir(destination).filePath(QStringLiteral("none"))})),
              QStringLiteral("Destination must be a folder."));
    EXPECT_EQ(failure(command(QStringLiteral("Export"), {QVariant::fromValue(Paths{}), destination})), QStringLiteral("Nothing to export."));
    ASSERT_EQ(command(QStringLiteral("Export"), {list(group), destination}).type(), QDBusMessage::ReplyMessage);
    // As with imports, the exported files are there only once the queued job is done.
    waitForCopyJobs();
    // The group held just the note, so its folder must hold exactly one entry.
    EXPECT_EQ(QDir(QDir(destination).filePath(QStringLiteral("Plain"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);

    // Removing from the trash deletes the item and its file for good.
    const QString file = QUrl(value(note, ItemInterface, QStringLiteral("AbsoluteLibraryURL")).toString()).toLocalFile();
    ASSERT_EQ(command(QStringLiteral("Add"), {list(note), o(trash)}).type(), QDBusMessage::ReplyMessage);
    const QString trashed = QUrl(value(note, ItemInterface, QStringLiteral("AbsoluteLibraryURL")).toString()).toLocalFile();
    EXPECT_TRUE(QFileInfo::exists(trashed));
    ASSERT_EQ(command(QStringLiteral("Remove"), {list(note), o(trash)}).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(QFileInfo::exists(trashed));
    EXPECT_FALSE(QFileInfo::exists(file));
    // The path died with the item and answers like one that never existed.
    EXPECT_FALSE(failure(get(note, ItemInterface, QStringLiteral("Name")), QStringLiteral("org.freedesktop.DBus.Error.UnknownObject")).isEmpty());
}

// The switch is only announced, by posting its two notifications by hand; the library itself stays
// open throughout. Any refusal therefore comes from the model listening to them and not from a
// missing library.
TEST_F(ScriptingTest, NothingIsDoneWhileTheLibraryIsBeingSwitched)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.postNotificationName(QStringLiteral("CVActiveLibraryWillChangeNotification"), nullptr);
    const QDBusMessage during = command(QStringLiteral("Make"), {QStringLiteral("group"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))),
                                                                 QVariantMap{{QStringLiteral("name"), QStringLiteral("Late")}},
                                                                 QVariant::fromValue(QDBusVariant(QString()))});
    EXPECT_TRUE(failure(during, CVScriptingModel::BusyError).contains(QStringLiteral("being switched")));
    // During a switch even reading is refused, unlike during a sync, where only changes have to
    // wait.
    EXPECT_FALSE(failure(get(App, AppInterface, QStringLiteral("Items")), CVScriptingModel::BusyError).isEmpty());
    center.postNotificationName(QStringLiteral("CVActiveLibraryDidChangeNotification"), nullptr);
    // The same request that was refused goes through once the end of the switch is announced.
    EXPECT_FALSE(madeObject(QStringLiteral("group"), {{QStringLiteral("name"), QStringLiteral("Late")}}).isEmpty());
}

// A sync that is running until the test lets it end.
class RunningSync : public CVSyncService, public CVSyncOperationSource {
public:
    // The service does nothing by itself; the test only needs it to report an operation that is
    // under way.
    void cancelSync() override {}
    bool syncEnabledForLibraryAtPath(const QString&) override { return false; }
    void enableSync(bool, const QString&) override {}
    std::shared_ptr<platform::Operation> currentOperation() const override { return operation; }
    // Empty until the test puts its blocked operation here; currentOperation hands out whatever it
    // holds.
    std::shared_ptr<platform::Operation> operation;
};

// Keeps an operation busy for as long as the test needs, sends one change and one read meanwhile,
// and judges the two answers after the operation has been let go.
TEST_F(ScriptingTest, ChangesWaitForARunningSyncToEnd)
{
    RunningSync sync;
    std::promise<void> release;
    // A shared future can be copied into the block, which then waits on its own copy until the
    // promise is fulfilled.
    std::shared_future<void> released = release.get_future().share();
    platform::OperationQueue queue(QStringLiteral("sync"));
    sync.operation = queue.addOperationWithBlock([released] { released.wait(); });
    // An operation that is merely queued is not yet executing, so the test waits for it to start
    // before it asks for anything.
    ASSERT_TRUE(test::runUntil([&] { return sync.operation->isExecuting(); }, 10000));
    // The service is a local object. It is installed only for the two calls and taken out again
    // before it goes out of scope.
    CVSyncService::setShared(&sync);
    const QDBusMessage during = command(QStringLiteral("Make"), {QStringLiteral("group"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))),
                                                                 QVariantMap{{QStringLiteral("name"), QStringLiteral("Synced")}},
                                                                 QVariant::fromValue(QDBusVariant(QString()))});
    const QString reading = get(App, AppInterface, QStringLiteral("Groups")).errorMessage();
    CVSyncService::setShared(nullptr);
    // Must come before the wait on the next line, since the block ends only when the promise is
    // fulfilled; the other way round the test would hang.
    release.set_value();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(failure(during, CVScriptingModel::BusyError).contains(QStringLiteral("synchronised")));
    // An empty error message means the read was answered although the sync was still running.
    EXPECT_TRUE(reading.isEmpty()) << reading.toStdString();
}

// Identifiers may hold any character, while a D-Bus path component allows only ASCII letters,
// digits and underscores. The encoding must therefore be reversible, and the way back answers with
// a null string for a component it could not have produced itself.
TEST(ScriptingPathTest, IdentifiersBecomeOnePathComponentAndBack)
{
    // The samples cover hyphens, a plain word, an underscore next to a slash and a blank,
    // characters outside ASCII, and the empty identifier.
    for (const QString& identifier : {QStringLiteral("5B1E0F7A-9C2D-4E11-8F00-0123456789AB"), QStringLiteral("Library"),
                                      QStringLiteral("a_b/c d"), QStringLiteral("éü✓"), QString()}) {
        const QString component = platform::ScriptingBus::pathComponentForString(identifier);
        // QDBusObjectPath leaves its path empty when the text is not valid, so one comparison
        // checks two things. "/x/" alone has three characters, so a longer path means a valid
        // component that is not empty, even for the empty identifier.
        EXPECT_TRUE(QDBusObjectPath(QStringLiteral("/x/") + component).path().size() > 3) << component.toStdString();
        EXPECT_FALSE(component.contains(QLatin1Char('/')));
        EXPECT_EQ(platform::ScriptingBus::stringForPathComponent(component), identifier);
    }
    // Components no identifier gives are no identifier either ("_41" would be "A", which is written "A").
    for (const QString& bad : {QStringLiteral("_4"), QStringLiteral("_ZZ"), QStringLiteral("_41")})
        EXPECT_TRUE(platform::ScriptingBus::stringForPathComponent(bad).isNull()) << bad.toStdString();
}

} // namespace
