#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLocalServer;
class QLocalSocket;

// One running program per user. A later start hands its files and links to the running program through
// a local socket in the user's private runtime folder and ends; the running program takes them as if
// they had been opened on it. Only processes of the same user are listened to (the folder is the
// user's alone, and each peer's user is checked), and a request is at most MaximumRequestSize bytes.
//
// The socket is "Corvale.instance".
class CVSingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 MaximumRequestSize = 1 << 20;
    using Handler = std::function<void(const QStringList& paths, const QList<QUrl>& urls)>;

    // The socket of the user's running program: the private runtime folder / "Corvale.instance".
    static QString defaultServerPath();
    // Splits command-line arguments into files (made absolute against the current folder; file: links
    // count as files) and links (arguments with one of the program's link schemes).
    static void parseArguments(const QStringList& arguments, QStringList* paths, QList<QUrl>* urls);

    explicit CVSingleInstance(const QString& serverPath = defaultServerPath(), QObject* parent = nullptr);
    ~CVSingleInstance() override;

    // Hands the files and links to the running program; true when it took them (this start then ends).
    // False when no program is running (or it did not answer within timeoutMs).
    bool handOverToRunningInstance(const QStringList& paths, const QList<QUrl>& urls, int timeoutMs = 3000);
    // Listens for later starts; a socket left behind by a program that ended without removing it is
    // replaced. False when the socket cannot be made (the program then runs without it).
    bool listen();
    bool isListening() const;
    // Receives the files and links of each later start.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    QString serverPath() const { return m_serverPath; }

private:
    void acceptConnection();
    void readRequest(QLocalSocket* socket);

    QString m_serverPath;
    QLocalServer* m_server = nullptr;
    Handler m_handler;
};
