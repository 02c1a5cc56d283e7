/*
 * Offers adding to and searching the library to other programs over the session bus, and holds the
 * command line that calls those same methods. A bus call is admitted by its sender's user,
 * checked, turned into a pasteboard and given to the CVLibraryController set with
 * setServicesProvider; what goes wrong returns as a D-Bus error. Texts from other processes are
 * queued instead and worked through one per event, their replies sent later. The provider and the
 * bus object are held in two function-local statics. registerOnSessionBus puts the object on the
 * bus and unregisterFromSessionBus takes it off and destroys it.
 */
#include "shell/CVServicesProvider.h"

#include "exchange/CVImportPathCheck.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "shell/CVLibraryController.h"
#include "shell/CVStandInLog.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextStream>

#include <deque>

#include <unistd.h>

using platform::formatString;
using util::logLine;

// The session-bus face of the services: each call becomes a pasteboard for the provider.
class CVServicesBusInterface : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.halvern.Corvale.Services")

public:
    using QObject::QObject;

    ~CVServicesBusInterface() override
    {
        // A caller still waiting for its text hears that it was not added.
        for (const PendingText& pending : m_pendingTexts)
            pending.connection.send(pending.message.createErrorReply(CVServicesProvider::ErrorName, addFailure()));
    }

public Q_SLOTS:
    // The three file calls differ just in the controller method they pass on; the checks are
    // shared in callFiles.
    Q_SCRIPTABLE void AddFiles(const QStringList& paths) { callFiles(paths, &CVLibraryController::addToLibrary); }
    Q_SCRIPTABLE void MoveFiles(const QStringList& paths) { callFiles(paths, &CVLibraryController::moveToLibrary); }
    Q_SCRIPTABLE void LinkFiles(const QStringList& paths) { callFiles(paths, &CVLibraryController::linkToLibrary); }
    Q_SCRIPTABLE void AddURL(const QString& url, const QString& title)
    {
        if (!admitted())
            return;
        // The lengths are compared before the address is parsed, so an oversized one costs no
        // parsing.
        if (url.size() > CVServicesProvider::MaximumURLLength) {
            refuse(formatString(platform::localizedString("The address is too long: add one of at most %@ characters."),
                                QString::number(CVServicesProvider::MaximumURLLength)));
            return;
        }
        if (title.size() > CVServicesProvider::MaximumTitleLength) {
            refuse(formatString(platform::localizedString("The title is too long: give one of at most %@ characters."),
                                QString::number(CVServicesProvider::MaximumTitleLength)));
            return;
        }
        // Strict mode makes a malformed address invalid, where the default mode would try to
        // repair it.
        const QUrl link(url, QUrl::StrictMode);
        const QString scheme = link.scheme().toLower();
        // A well-formed address of another scheme, such as file: or ftp:, is refused as well.
        if (!link.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            refuse(QStringLiteral("Only http and https addresses can be added."));
            return;
        }
        auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        pasteboard->declareTypes({platform::PasteboardType::Url, platform::PasteboardType::PublicUrlName}, nullptr);
        pasteboard->setUrl(link);
        // The title travels beside the address under its own type, and may be empty.
        pasteboard->setString(title, platform::PasteboardType::PublicUrlName);
        call(*pasteboard, &CVLibraryController::addToLibrary);
    }
    Q_SCRIPTABLE void AddText(const QString& text)
    {
        if (!admitted())
            return;
        // Refused before anything is looked at, so a caller is answered at once however much it sent.
        if (text.size() > CVServicesProvider::MaximumTextLength) {
            refuse(formatString(platform::localizedString("The text is too long: add at most %@ characters."),
                                QString::number(CVServicesProvider::MaximumTextLength)));
            return;
        }
        // Text of spaces and line breaks alone counts as empty.
        if (text.trimmed().isEmpty()) {
            refuse(QStringLiteral("There is no text to add."));
            return;
        }
        // A call this program makes to itself is delivered at once and cannot wait for its reply.
        if (!calledFromDBus() || message().service() == connection().baseService()) {
            QString error;
            if (!addText(text, &error))
                refuse(error.isEmpty() ? addFailure() : error);
            return;
        }
        // Making the note and saving it may take a while for a long text: the caller is answered when that
        // is done, and the calls that come meanwhile are answered as they come.
        setDelayedReply(true);
        // connection() and message() belong to the call being handled and are gone once the slot
        // returns, so copies are kept for the reply.
        m_pendingTexts.push_back({connection(), message(), text});
        scheduleNextText();
    }
    Q_SCRIPTABLE void Search(const QString& text)
    {
        if (!admitted())
            return;
        auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        pasteboard->declareTypes({platform::PasteboardType::String}, nullptr);
        pasteboard->setString(text, platform::PasteboardType::String);
        call(*pasteboard, &CVLibraryController::searchInLibrary);
    }

protected:
    bool event(QEvent* event) override
    {
        // Other events must reach QObject, which handles deferred deletion and queued calls there.
        if (event->type() != nextTextEvent())
            return QObject::event(event);
        // Cleared first, because scheduleNextText posts nothing while the flag is set.
        m_nextTextScheduled = false;
        if (m_pendingTexts.empty())
            return true;
        // Taken off the queue before the work starts, so neither a later turn nor the destructor
        // can answer the same caller twice.
        const PendingText pending = std::move(m_pendingTexts.front());
        m_pendingTexts.pop_front();
        QString error;
        if (addText(pending.text, &error))
            pending.connection.send(pending.message.createReply());
        else
            pending.connection.send(pending.message.createErrorReply(CVServicesProvider::ErrorName,
                                                                     error.isEmpty() ? addFailure() : error));
        // Keeps the chain going: each turn posts the event for the next text, and nothing is
        // posted once the queue is empty.
        scheduleNextText();
        return true;
    }

private:
    // What is needed to answer a caller after its slot has returned.
    struct PendingText {
        QDBusConnection connection;
        QDBusMessage message;
        QString text;
    };

    static QEvent::Type nextTextEvent()
    {
        // Registered once per process, which gives a type number that no other registered event
        // shares.
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    static QString addFailure() { return platform::localizedString("An error occurred when trying to add to Corvale's library."); }

    // One text a turn, posted below the calls' own deliveries, so the calls already waiting are answered
    // before the next text's work starts.
    void scheduleNextText()
    {
        // Keeps at most one event waiting. With three texts arriving together, the first posts an
        // event and the other two find the flag set; they are reached through the calls at the end
        // of event().
        if (m_nextTextScheduled || m_pendingTexts.empty())
            return;
        m_nextTextScheduled = true;
        QCoreApplication::postEvent(this, new QEvent(nextTextEvent()), Qt::LowEventPriority);
    }

    // Hands the error back instead of replying, because from event() there is no current D-Bus
    // call to reply to. The provider is looked up on each run, since the library may have been
    // closed while the text waited.
    static bool addText(const QString& text, QString* error)
    {
        auto* provider = qobject_cast<CVLibraryController*>(CVServicesProvider::servicesProvider());
        if (!provider) {
            *error = QStringLiteral("No library is open.");
            return false;
        }
        auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        pasteboard->declareTypes({platform::PasteboardType::String}, nullptr);
        pasteboard->setString(text, platform::PasteboardType::String);
        return provider->addToLibrary(*pasteboard, QString(), error);
    }

    std::deque<PendingText> m_pendingTexts;
    bool m_nextTextScheduled = false;

    using Handler = bool (CVLibraryController::*)(platform::Pasteboard&, const QString&, QString*);

    // Sends the error reply but does not end the slot, so callers return right after it. For a
    // direct call inside the program there is nobody to reply to and it does nothing.
    void refuse(const QString& text)
    {
        if (calledFromDBus())
            sendErrorReply(CVServicesProvider::ErrorName, text);
    }

    // Another user's process may reach a session bus it was given the address of: it is not served.
    bool admitted()
    {
        // A direct call from within the program has no sender to ask about.
        if (!calledFromDBus())
            return true;
        // The user id comes from the bus itself, not from anything the caller says. If the bus
        // cannot tell, the reply is invalid and the call is refused like one from another user.
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        if (uid.isValid() && uid.value() == uint(getuid()))
            return true;
        logLine(QStringLiteral("Refused a services request from another user's process."));
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("Not this user's program."));
        return false;
    }

    // One good path is enough to go on: of three paths with one missing, the other two are passed
    // to the handler and the missing one is just logged. The caller gets the list of refused paths
    // when none is left.
    void callFiles(const QStringList& paths, Handler handler)
    {
        if (!admitted())
            return;
        QStringList refused;
        const QStringList accepted = CVServicesProvider::checkedFileNames(paths, &refused);
        if (accepted.isEmpty()) {
            refuse(formatString("None of the files can be added: %@", refused.join(QStringLiteral(", "))));
            return;
        }
        auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        pasteboard->declareTypes({platform::PasteboardType::FileNames}, nullptr);
        pasteboard->setFileNames(accepted);
        call(*pasteboard, handler);
    }

    // Runs the given controller method on the current provider; a failure that comes with a text
    // is sent back to the caller.
    void call(platform::Pasteboard& pasteboard, Handler handler)
    {
        auto* provider = qobject_cast<CVLibraryController*>(CVServicesProvider::servicesProvider());
        if (!provider) {
            refuse(QStringLiteral("No library is open."));
            return;
        }
        QString error;
        if (!(provider->*handler)(pasteboard, QString(), &error) && !error.isEmpty())
            refuse(error);
    }
};

#include "CVServicesProvider.moc"

namespace {

// A QPointer turns null when the provider is destroyed, so later calls answer that no library is
// open instead of using a dead object.
QPointer<QObject>& provider()
{
    static QPointer<QObject> object;
    return object;
}

// Owns the bus object; being non-null is also the sign that registration succeeded.
std::unique_ptr<CVServicesBusInterface>& busInterface()
{
    static std::unique_ptr<CVServicesBusInterface> object;
    return object;
}

} // namespace

void CVServicesProvider::setServicesProvider(QObject* object)
{
    provider() = object;
    CVStandInLog::record(QStringLiteral("CVServicesProvider setServicesProvider ") +
                         (object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("none")));
}

QObject* CVServicesProvider::servicesProvider() { return provider(); }

// May be called again without effect once it has succeeded. After a failure nothing stays
// registered, and the local unique_ptr destroys the object, so a later call can try afresh.
bool CVServicesProvider::registerOnSessionBus()
{
    if (busInterface())
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logLine(QStringLiteral("No session bus: the program's services are not offered."));
        return false;
    }
    auto object = std::make_unique<CVServicesBusInterface>();
    // Just the slots marked Q_SCRIPTABLE are exported. The object goes on the bus before the name
    // is claimed, so a caller that sees the name also finds the object.
    if (!bus.registerObject(ObjectPath, object.get(), QDBusConnection::ExportScriptableSlots)) {
        logLine(formatString("Unable to offer the program's services at %@.", ObjectPath));
        return false;
    }
    // Fails, for example, when another process already owns the name; the object path is then
    // given up again.
    if (!bus.registerService(ServiceName)) {
        bus.unregisterObject(ObjectPath);
        logLine(formatString("Unable to offer the program's services as %@: %@", ServiceName, bus.lastError().message()));
        return false;
    }
    busInterface() = std::move(object);
    return true;
}

// Undoes registration in reverse: the name goes first so that no new callers find it, then the
// object. Destroying the object last sends an error reply to those still waiting for a queued
// text.
void CVServicesProvider::unregisterFromSessionBus()
{
    if (!busInterface())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(ServiceName);
    bus.unregisterObject(ObjectPath);
    busInterface().reset();
}

// Splits the offered paths into those returned and those added to refused, which may be null. The
// tests run in order and the first that fails gives the logged reason.
QStringList CVServicesProvider::checkedFileNames(const QStringList& offered, QStringList* refused)
{
    const CVLibraryManager& manager = CVLibraryManager::sharedManager();
    // Stays empty when no library is open, and the path check below is then given an empty folder.
    const QString libraryFolder = manager.library() ? manager.libraryFolderPath() : QString();
    QStringList accepted;
    for (const QString& path : offered) {
        const QFileInfo info(path);
        QString reason;
        if (!QDir::isAbsolutePath(path))
            reason = QStringLiteral("not an absolute path");
        else if (!info.exists())
            reason = QStringLiteral("there is no file at that path");
        else if (!info.isFile() && !info.isDir())
            reason = QStringLiteral("neither a file nor a folder");
        else
            reason = CVImportPathCheck::logReason(CVImportPathCheck::refusalForPath(path, libraryFolder));
        // No reason means that every test was passed.
        if (reason.isEmpty()) {
            accepted.append(QDir::cleanPath(path));
            continue;
        }
        logLine(formatString("Will not add %@: %@.", path, reason));
        if (refused)
            refused->append(path);
    }
    return accepted;
}

// Returns -1 for arguments that are not a services option, 2 for wrong usage, 1 when the program
// is not running or refuses, and 0 when the call was answered without an error.
int CVServicesProvider::runCommandLine(const QStringList& arguments)
{
    static const QStringList fileOptions = {QStringLiteral("--add"), QStringLiteral("--move"), QStringLiteral("--link")};
    static const QStringList textOptions = {QStringLiteral("--add-url"), QStringLiteral("--add-text"), QStringLiteral("--search")};
    if (arguments.isEmpty() || (!fileOptions.contains(arguments.first()) && !textOptions.contains(arguments.first())))
        return -1;
    QTextStream err(stderr);
    const QString option = arguments.first();
    const QStringList rest = arguments.mid(1);
    // File options take one path or more, --add-url an address with an optional title, and the
    // other two exactly one argument. An unquoted --add-text two words has two and gets the usage
    // text.
    if (rest.isEmpty() || (option != QLatin1String("--add-url") && textOptions.contains(option) && rest.size() != 1) ||
        (option == QLatin1String("--add-url") && rest.size() > 2)) {
        err << "Usage: corvale --add|--move|--link FILE...  |  --add-url URL [TITLE]  |  --add-text TEXT  |  --search TEXT\n";
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(ServiceName).value()) {
        err << "Corvale is not running.\n";
        return 1;
    }
    QDBusInterface services(ServiceName, ObjectPath, InterfaceName, bus);
    QDBusMessage reply;
    if (fileOptions.contains(option)) {
        QStringList paths;
        // Made absolute here, against this process's working directory, because checkedFileNames
        // on the other side refuses relative paths.
        for (const QString& path : rest)
            paths.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        const QString method = option == QLatin1String("--add")    ? QStringLiteral("AddFiles")
                               : option == QLatin1String("--move") ? QStringLiteral("MoveFiles")
                                                                   : QStringLiteral("LinkFiles");
        reply = services.call(method, paths);
    } else if (option == QLatin1String("--add-url")) {
        // value(1) is an empty string when no title was given, so the method still gets both of
        // its arguments.
        reply = services.call(QStringLiteral("AddURL"), rest.first(), rest.value(1));
    } else {
        reply = services.call(option == QLatin1String("--search") ? QStringLiteral("Search") : QStringLiteral("AddText"), rest.first());
    }
    if (reply.type() == QDBusMessage::ErrorMessage) {
        err << reply.errorMessage() << '\n';
        return 1;
    }
    return 0;
}
