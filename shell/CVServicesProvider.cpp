#include "shell/CVServicesProvider.h"

#include "exchange/CVImportPathCheck.h"
#include "exchange/CVItemPasteboard.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/OperationQueue.h"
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

#include <algorithm>
#include <deque>
#include <functional>

#include <unistd.h>

using platform::formatString;
using util::logLine;

namespace {

// Whether the making of added texts' files is held back (for a test).
bool& addedTextsHeld()
{
    static bool held = false;
    return held;
}

} // namespace

// The session-bus face of the services: each call becomes a pasteboard for the provider.
class CVServicesBusInterface : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.halvern.Corvale.Services")

public:
    using QObject::QObject;

    ~CVServicesBusInterface() override
    {
        // The texts being made are left to finish (their files go), and each caller still waiting hears
        // that its text was not added.
        m_textQueue->setSuspended(false);
        m_textQueue.reset();
        for (const MadeText& made : m_madeWhileAnswering)
            CVItemPasteboard::discardPreparedFile(made.file);
        for (const PendingText& pending : m_pendingTexts)
            pending.connection.send(pending.message.createErrorReply(CVServicesProvider::ErrorName, addFailure()));
    }

    void holdTexts(bool held) { m_textQueue->setSuspended(held); }
    void waitForTextFiles() { m_textQueue->waitUntilAllOperationsAreFinished(); }

public Q_SLOTS:
    Q_SCRIPTABLE void AddFiles(const QStringList& paths) { callFiles(paths, &CVLibraryController::addToLibrary); }
    Q_SCRIPTABLE void MoveFiles(const QStringList& paths) { callFiles(paths, &CVLibraryController::moveToLibrary); }
    Q_SCRIPTABLE void LinkFiles(const QStringList& paths) { callFiles(paths, &CVLibraryController::linkToLibrary); }
    Q_SCRIPTABLE void AddURL(const QString& url, const QString& title)
    {
        if (!admitted())
            return;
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
        const QUrl link(url, QUrl::StrictMode);
        const QString scheme = link.scheme().toLower();
        if (!link.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            refuse(QStringLiteral("Only http and https addresses can be added."));
            return;
        }
        auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        pasteboard->declareTypes({platform::PasteboardType::Url, platform::PasteboardType::PublicUrlName}, nullptr);
        pasteboard->setUrl(link);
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
        if (text.trimmed().isEmpty()) {
            refuse(QStringLiteral("There is no text to add."));
            return;
        }
        // A call this program makes to itself is delivered at once and cannot wait for its reply; a web
        // address becomes a bookmark (or a capture of its page), as it does when pasted, at once.
        if (!calledFromDBus() || message().service() == connection().baseService() || isWebAddress(text)) {
            const Answering answering(this);
            QString error;
            if (!addText(text, &error))
                refuse(error.isEmpty() ? addFailure() : error);
            return;
        }
        if (!CVServicesProvider::servicesProvider()) {
            refuse(QStringLiteral("No library is open."));
            return;
        }
        std::function<CVItemPasteboard::PreparedFile()> prepare = CVItemPasteboard::textFilePreparation(text);
        if (!prepare) {
            refuse(addFailure());
            return;
        }
        // The text's file is made on a thread of its own and becomes an item, saved, on the main thread: the
        // caller is answered when that is done, and the calls that come meanwhile are answered as they come.
        // The texts are made and added in the order they came.
        setDelayedReply(true);
        const quint64 number = ++m_lastTextNumber;
        m_pendingTexts.push_back({number, connection(), message()});
        std::weak_ptr<CVServicesBusInterface*> self = m_self;
        m_textQueue->addOperationWithBlock([prepare = std::move(prepare), number, self] {
            CVItemPasteboard::PreparedFile file = prepare();
            platform::MainThread::performLater([file = std::move(file), number, self] {
                if (const std::shared_ptr<CVServicesBusInterface*> alive = self.lock())
                    (*alive)->textFileMade(number, file);
                else
                    CVItemPasteboard::discardPreparedFile(file);
            });
        });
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

private:
    struct PendingText {
        quint64 number = 0;
        QDBusConnection connection;
        QDBusMessage message;
    };
    struct MadeText {
        quint64 number = 0;
        CVItemPasteboard::PreparedFile file;
    };

    // While a call is being answered (the window's work for it may run the main loop, as the search
    // bar's animation does), a text whose file was made waits for the answer: its item and save would
    // otherwise hold that answer back.
    class Answering {
    public:
        explicit Answering(CVServicesBusInterface* owner) : m_owner(owner) { ++m_owner->m_answering; }
        ~Answering()
        {
            if (--m_owner->m_answering == 0 && !m_owner->m_madeWhileAnswering.empty())
                m_owner->finishMadeTextsLater();
        }
        Answering(const Answering&) = delete;
        Answering& operator=(const Answering&) = delete;

    private:
        CVServicesBusInterface* m_owner;
    };

    // Main thread: the file of text number was made (or failed to be).
    void textFileMade(quint64 number, const CVItemPasteboard::PreparedFile& file)
    {
        if (m_answering > 0) {
            m_madeWhileAnswering.push_back({number, file});
            return;
        }
        finishText(number, file);
    }

    // After the call's answer has gone: the texts made meanwhile, in the order they were made.
    void finishMadeTextsLater()
    {
        std::weak_ptr<CVServicesBusInterface*> self = m_self;
        platform::MainThread::performLater([self] {
            const std::shared_ptr<CVServicesBusInterface*> alive = self.lock();
            if (!alive)
                return;
            CVServicesBusInterface* owner = *alive;
            while (owner->m_answering == 0 && !owner->m_madeWhileAnswering.empty()) {
                const MadeText made = std::move(owner->m_madeWhileAnswering.front());
                owner->m_madeWhileAnswering.pop_front();
                owner->finishText(made.number, made.file);
            }
        });
    }

    // As a pasteboard reads a web address from its text.
    static bool isWebAddress(const QString& text)
    {
        const QUrl url(text.trimmed());
        return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    }

    static QString addFailure() { return platform::localizedString("An error occurred when trying to add to Corvale's library."); }

    // A call this program makes to itself: the text is added at once, through a pasteboard.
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

    // Main thread: the prepared file of text number becomes its item, and its caller is answered.
    void finishText(quint64 number, const CVItemPasteboard::PreparedFile& file)
    {
        const auto pending = std::find_if(m_pendingTexts.begin(), m_pendingTexts.end(),
                                          [number](const PendingText& text) { return text.number == number; });
        if (pending == m_pendingTexts.end()) {
            CVItemPasteboard::discardPreparedFile(file);
            return;
        }
        const PendingText caller = *pending;
        m_pendingTexts.erase(pending);
        QString error = file.error;
        bool added = false;
        auto* provider = qobject_cast<CVLibraryController*>(CVServicesProvider::servicesProvider());
        if (file.folder.isEmpty()) {
            logLine(formatString("Unable to make the file of an added text: %@", error));
            error = error.isEmpty() ? addFailure() : addFailure() + QLatin1Char(' ') + error;
        } else if (!provider) {
            CVItemPasteboard::discardPreparedFile(file);
            error = QStringLiteral("No library is open.");
        } else {
            error.clear();
            added = provider->addPreparedTextToLibrary(file, &error);
        }
        if (added)
            caller.connection.send(caller.message.createReply());
        else
            caller.connection.send(caller.message.createErrorReply(CVServicesProvider::ErrorName,
                                                                   error.isEmpty() ? addFailure() : error));
    }

    std::deque<PendingText> m_pendingTexts;
    std::deque<MadeText> m_madeWhileAnswering;
    int m_answering = 0;
    quint64 m_lastTextNumber = 0;
    // Lets the calls queued for the main thread tell whether this interface is still there.
    std::shared_ptr<CVServicesBusInterface*> m_self = std::make_shared<CVServicesBusInterface*>(this);
    // One text at a time, in the order they came.
    std::unique_ptr<platform::OperationQueue> m_textQueue = [] {
        auto queue = std::make_unique<platform::OperationQueue>(QStringLiteral("Added texts"));
        queue->setMaxConcurrentOperationCount(1);
        queue->setSuspended(addedTextsHeld());
        return queue;
    }();

    using Handler = bool (CVLibraryController::*)(platform::Pasteboard&, const QString&, QString*);

    void refuse(const QString& text)
    {
        if (calledFromDBus())
            sendErrorReply(CVServicesProvider::ErrorName, text);
    }

    // Another user's process may reach a session bus it was given the address of: it is not served.
    bool admitted()
    {
        if (!calledFromDBus())
            return true;
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        if (uid.isValid() && uid.value() == uint(getuid()))
            return true;
        logLine(QStringLiteral("Refused a services request from another user's process."));
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("Not this user's program."));
        return false;
    }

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

    void call(platform::Pasteboard& pasteboard, Handler handler)
    {
        const Answering answering(this);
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

QPointer<QObject>& provider()
{
    static QPointer<QObject> object;
    return object;
}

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

void CVServicesProvider::setAddedTextsHeld(bool held)
{
    addedTextsHeld() = held;
    if (busInterface())
        busInterface()->holdTexts(held);
}

void CVServicesProvider::waitForAddedTextFiles()
{
    if (busInterface())
        busInterface()->waitForTextFiles();
}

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
    if (!bus.registerObject(ObjectPath, object.get(), QDBusConnection::ExportScriptableSlots)) {
        logLine(formatString("Unable to offer the program's services at %@.", ObjectPath));
        return false;
    }
    if (!bus.registerService(ServiceName)) {
        bus.unregisterObject(ObjectPath);
        logLine(formatString("Unable to offer the program's services as %@: %@", ServiceName, bus.lastError().message()));
        return false;
    }
    busInterface() = std::move(object);
    return true;
}

void CVServicesProvider::unregisterFromSessionBus()
{
    if (!busInterface())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(ServiceName);
    bus.unregisterObject(ObjectPath);
    busInterface().reset();
}

QStringList CVServicesProvider::checkedFileNames(const QStringList& offered, QStringList* refused)
{
    const CVLibraryManager& manager = CVLibraryManager::sharedManager();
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

int CVServicesProvider::runCommandLine(const QStringList& arguments)
{
    static const QStringList fileOptions = {QStringLiteral("--add"), QStringLiteral("--move"), QStringLiteral("--link")};
    static const QStringList textOptions = {QStringLiteral("--add-url"), QStringLiteral("--add-text"), QStringLiteral("--search")};
    if (arguments.isEmpty() || (!fileOptions.contains(arguments.first()) && !textOptions.contains(arguments.first())))
        return -1;
    QTextStream err(stderr);
    const QString option = arguments.first();
    const QStringList rest = arguments.mid(1);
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
        for (const QString& path : rest)
            paths.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        const QString method = option == QLatin1String("--add")    ? QStringLiteral("AddFiles")
                               : option == QLatin1String("--move") ? QStringLiteral("MoveFiles")
                                                                   : QStringLiteral("LinkFiles");
        reply = services.call(method, paths);
    } else if (option == QLatin1String("--add-url")) {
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
