/*
 * Serves canned HTTP answers to code under test, driven by Qt signals in the thread that made the
 * server, so that thread's event loop must run. A new connection gets its own buffer, and bytes
 * gather there until the request is complete. The request is then recorded, answered by its path's
 * entry in m_routes or else by m_response, and the connection is closed.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

namespace test {

// A one-request-at-a-time HTTP server on the loopback interface: it keeps every request it receives,
// whole, and answers each with the same response.
class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(QByteArray response = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK")
        : m_response(std::move(response))
    {
        // Port 0 lets the system pick a free port; port() and url() report the one chosen.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // On the heap because the two handlers outlive this one; the disconnected handler
                // frees it.
                auto* buffer = new QByteArray;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // A request may arrive in several pieces, each with its own readyRead.
                    if (!isComplete(*buffer))
                        return;
                    m_requests.append(*buffer);
                    // "GET /update.plist HTTP/1.1" gives "/update.plist"; a query string would
                    // stay part of the key.
                    const QByteArray path = buffer->left(buffer->indexOf("\r\n")).split(' ').value(1);
                    buffer->clear();
                    socket->write(m_routes.value(path, m_response));
                    // Closes only after the pending bytes are written.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                    delete buffer;
                    // Deferred, since the socket is still emitting the signal that led here.
                    socket->deleteLater();
                });
            }
        });
    }

    // The answer to requests of one path; other paths get the default response.
    void setResponse(const QByteArray& path, const QByteArray& response) { m_routes.insert(path, response); }
    static QByteArray ok(const QByteArray& body, const QByteArray& type = "text/plain")
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path); }
    const QList<QByteArray>& requests() const { return m_requests; }

    // The 2 keeps the line break of the last header, so every header line ends in "\r\n".
    static QByteArray headersOf(const QByteArray& request) { return request.left(request.indexOf("\r\n\r\n") + 2); }
    static QByteArray bodyOf(const QByteArray& request) { return request.mid(request.indexOf("\r\n\r\n") + 4); }

private:
    // With "Content-Length: 5" the request is complete once five bytes follow the blank line.
    // Without that header the length stays 0 and the blank line alone completes it.
    static bool isComplete(const QByteArray& request)
    {
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        qsizetype length = 0;
        for (const QByteArray& line : request.left(end).split('\n')) {
            if (line.trimmed().toLower().startsWith("content-length:"))
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        return request.size() - (end + 4) >= length;
    }

    QTcpServer m_server;
    QByteArray m_response;
    QHash<QByteArray, QByteArray> m_routes;
    QList<QByteArray> m_requests;
};

} // namespace test
