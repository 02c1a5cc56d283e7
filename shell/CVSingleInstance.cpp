/*
 * Lets a later start of the program pass its files and links to the one already running, over a
 * local socket. The later start sorts its arguments with parseArguments and sends them with
 * handOverToRunningInstance; the running one calls listen, and each connection goes through
 * acceptConnection to readRequest, which answers and then calls m_handler. Writer and reader share
 * one layout: tag, byte count, then the paths and the links as two string lists. A change to it
 * has to be made on both sides.
 */
#include "shell/CVSingleInstance.h"

#include "platform/core/Format.h"
#include "util/LogLine.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>


using util::logLine;

namespace {

// Every request starts with this tag, then the byte count of what follows; the answer is one byte.
constexpr char RequestTag[] = "CVOPEN1";
constexpr char Acknowledgement = 'A';

bool isProgramLink(const QUrl& url)
{
    // QUrl gives the scheme in lower case, so "X-Corvale:" matches too.
    const QString scheme = url.scheme();
    return scheme == QLatin1String("x-corvale-item") || scheme == QLatin1String("x-corvale-group") ||
           scheme == QLatin1String("x-corvale");
}

bool peerIsSameUser(QLocalSocket* socket)
{
    // The kernel records these credentials for the connection, so nothing the peer sends can alter
    // them. A failed query counts as another user.
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    const int descriptor = int(socket->socketDescriptor());
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

} // namespace

QString CVSingleInstance::defaultServerPath()
{
    // Qt makes sure the runtime folder belongs to the user and is private to them.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty path makes both listen and handOverToRunningInstance return false.
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QStringLiteral("Corvale.instance"));
}

void CVSingleInstance::parseArguments(const QStringList& arguments, QStringList* paths, QList<QUrl>* urls)
{
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && isProgramLink(url)) {
            urls->append(url);
            continue;
        }
        if (url.isValid() && url.isLocalFile() && argument.startsWith(QLatin1String("file:"))) {
            paths->append(QDir::cleanPath(url.toLocalFile()));
            continue;
        }
        paths->append(QDir::cleanPath(QFileInfo(argument).absoluteFilePath()));
    }
}

CVSingleInstance::CVSingleInstance(const QString& serverPath, QObject* parent) : QObject(parent), m_serverPath(serverPath) {}

CVSingleInstance::~CVSingleInstance()
{
    if (m_server)
        m_server->close();
}

bool CVSingleInstance::handOverToRunningInstance(const QStringList& paths, const QList<QUrl>& urls, int timeoutMs)
{
    if (m_serverPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_serverPath);
    // The timeout bounds each wait separately: with 1000, connecting, writing and waiting for the
    // answer can take about 3000 ms together.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray payload;
    {
        QDataStream stream(&payload, QIODevice::WriteOnly);
        // The stream version is fixed here and in readRequest, so programs built with different Qt
        // 6 releases read the lists alike.
        stream.setVersion(QDataStream::Qt_6_0);
        QStringList links;
        for (const QUrl& url : urls)
            links.append(url.toString(QUrl::FullyEncoded));
        stream << paths << links;
    }
    // sizeof counts the closing zero byte, so the tag takes 8 bytes and the header 12; a payload
    // of 40 bytes makes a request of 52.
    QByteArray request(RequestTag, int(sizeof(RequestTag)));
    QDataStream header(&request, QIODevice::Append);
    header << quint32(payload.size());
    request.append(payload);
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char answer = 0;
    // True means that the request was read and accepted, not that the files are open: the answer
    // is sent before the handler runs.
    return socket.getChar(&answer) && answer == Acknowledgement;
}

bool CVSingleInstance::listen()
{
    // A second call reports the state of the first; a failed attempt is not repeated.
    if (m_server)
        return m_server->isListening();
    if (m_serverPath.isEmpty()) {
        logLine(QStringLiteral("No private runtime folder for the program's socket; later starts will not find this one."));
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CVSingleInstance::acceptConnection);
    if (m_server->listen(m_serverPath))
        return true;
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answers on a socket a program left behind when it ended: it is replaced.
        QLocalSocket probe;
        // A listener that answers the probe keeps its socket, and this call then fails.
        probe.connectToServer(m_serverPath);
        if (!probe.waitForConnected(500)) {
            QLocalServer::removeServer(m_serverPath);
            if (m_server->listen(m_serverPath))
                return true;
        }
    }
    logLine(platform::formatString("Unable to listen at %@: %@", m_serverPath, m_server->errorString()));
    return false;
}

bool CVSingleInstance::isListening() const { return m_server && m_server->isListening(); }

void CVSingleInstance::acceptConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            logLine(QStringLiteral("Refused a request from another user's process."));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { readRequest(socket); });
        // Bytes that came before readyRead was connected would raise no signal, so they are read
        // now.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void CVSingleInstance::readRequest(QLocalSocket* socket)
{
    const qint64 headerSize = qint64(sizeof(RequestTag)) + qint64(sizeof(quint32));
    if (socket->bytesAvailable() < headerSize)
        return;
    // Peeking leaves the header in place, so a request that arrives in pieces is examined from its
    // start at each call until it is complete.
    const QByteArray head = socket->peek(headerSize);
    if (!head.startsWith(QByteArray(RequestTag, int(sizeof(RequestTag))))) {
        logLine(QStringLiteral("Refused a malformed request from a later start."));
        socket->abort();
        return;
    }
    quint32 size = 0;
    QDataStream sizeStream(head.mid(int(sizeof(RequestTag))));
    sizeStream >> size;
    // Checked before waiting for the body, so an over-long request is dropped as soon as its
    // header is in.
    if (qint64(size) > MaximumRequestSize) {
        logLine(QStringLiteral("Refused an over-long request from a later start."));
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < headerSize + qint64(size))
        return;
    socket->read(headerSize);
    const QByteArray payload = socket->read(size);
    QDataStream stream(payload);
    stream.setVersion(QDataStream::Qt_6_0);
    QStringList paths;
    QStringList links;
    stream >> paths >> links;
    // Catches a payload that ends before both lists are complete.
    if (stream.status() != QDataStream::Ok) {
        logLine(QStringLiteral("Refused a malformed request from a later start."));
        socket->abort();
        return;
    }
    QList<QUrl> urls;
    for (const QString& link : links) {
        const QUrl url(link, QUrl::StrictMode);
        if (url.isValid())
            urls.append(url);
    }
    // Only absolute paths are taken: the later start made them absolute against its own folder.
    QStringList absolute;
    for (const QString& path : paths)
        if (QDir::isAbsolutePath(path))
            absolute.append(QDir::cleanPath(path));
    socket->putChar(Acknowledgement);
    socket->flush();
    // The later start is released before the handler runs, so slow work there does not use up its
    // timeout.
    socket->disconnectFromServer();
    if (m_handler)
        m_handler(absolute, urls);
}
