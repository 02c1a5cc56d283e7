#include "tests/platform/sync/SyncReplica.h"

#include "tests/support/TestHelpers.h"

#include "platform/sync/WebDavSyncFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace platform;
using synctest::NoteEntity;
using synctest::Replica;

namespace {

const QString ApacheProgram = QStringLiteral("/usr/sbin/apache2");

int freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A WebDAV server of Debian's (apache2 with mod_dav) on a free loopback port, with one user, serving a
// fresh folder; stopped at the end of the test.
class WebDavServer {
public:
    bool start()
    {
        // The server's worker runs as "nobody": its folders live outside the test's private root.
        char pattern[] = "/tmp/corvale-dav-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        root = QString::fromLocal8Bit(pattern);
        ::chmod(pattern, 0755);
        QDir().mkpath(root + QStringLiteral("/dav/sync"));
        QDir().mkpath(root + QStringLiteral("/run"));
        for (const char* folder : {"/dav", "/dav/sync", "/run"})
            ::chmod(QFile::encodeName(root + QString::fromLatin1(folder)).constData(), 0777);
        const QByteArray digest = QCryptographicHash::hash("secret", QCryptographicHash::Sha1).toBase64();
        test::writeFile(root + QStringLiteral("/users"), "alice:{SHA}" + digest + "\n");
        port = freePort();
        const QString config = QStringLiteral(
            "ServerRoot /usr/lib/apache2\nServerName 127.0.0.1\nListen 127.0.0.1:%2\nPidFile %1/run/httpd.pid\n"
            "ErrorLog %1/error.log\nLoadModule mpm_event_module modules/mod_mpm_event.so\n"
            "LoadModule authz_core_module modules/mod_authz_core.so\nLoadModule authz_user_module modules/mod_authz_user.so\n"
            "LoadModule authn_core_module modules/mod_authn_core.so\nLoadModule authn_file_module modules/mod_authn_file.so\n"
            "LoadModule auth_basic_module modules/mod_auth_basic.so\nLoadModule dav_module modules/mod_dav.so\n"
            "LoadModule dav_fs_module modules/mod_dav_fs.so\nUser nobody\nGroup nogroup\nDAVLockDB %1/run/davlock\n"
            "DocumentRoot %1/dav\n<Directory %1/dav>\n  Dav On\n  AuthType Basic\n  AuthName \"sync\"\n"
            "  AuthUserFile %1/users\n  Require valid-user\n</Directory>\n")
                                   .arg(root)
                                   .arg(port);
        test::writeFile(root + QStringLiteral("/httpd.conf"), config.toUtf8());
        QProcess launch;
        launch.start(ApacheProgram, {QStringLiteral("-f"), root + QStringLiteral("/httpd.conf"), QStringLiteral("-k"), QStringLiteral("start")});
        if (!launch.waitForFinished(60000) || launch.exitCode() != 0)
            return false;
        return test::runUntil([this] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(port));
            return socket.waitForConnected(200);
        }, 60000);
    }
    ~WebDavServer()
    {
        const qint64 pid = test::readFile(root + QStringLiteral("/run/httpd.pid")).trimmed().toLongLong();
        if (pid > 0) {
            ::kill(pid_t(pid), SIGTERM);
            test::runUntil([pid] { return ::kill(pid_t(pid), 0) != 0; }, 30000);
        }
        if (!root.isEmpty())
            QDir(root).removeRecursively();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/sync/").arg(port)); }

    QString root;
    int port = 0;
};

#define START_SERVER(server)                                                                            \
    if (!QFileInfo::exists(ApacheProgram))                                                              \
        GTEST_SKIP() << "apache2 is not installed (scripts/install-deps.sh installs it): no WebDAV server"; \
    WebDavServer server;                                                                                \
    ASSERT_TRUE(server.start()) << test::readFile(server.root + QStringLiteral("/error.log")).toStdString()

} // namespace

TEST(WebDavSync, TwoLibrariesSyncThroughAWebDavServer)
{
    START_SERVER(server);
    Replica a(test::makeTemporaryFolder(QStringLiteral("a")), std::make_unique<WebDavSyncFolder>(server.url(), QStringLiteral("alice"), QStringLiteral("secret")));
    Replica b(test::makeTemporaryFolder(QStringLiteral("b")), std::make_unique<WebDavSyncFolder>(server.url(), QStringLiteral("alice"), QStringLiteral("secret")));
    a.put(QStringLiteral("note"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("Over the network")},
                                                 {QStringLiteral("fileSyncData"), QByteArray(50000, 'w')}});
    a.put(QStringLiteral("gone"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("Short-lived")}});
    const Replica::Result first = a.sync();
    ASSERT_TRUE(first.ok) << first.error.description().toStdString();
    const Replica::Result second = b.sync();
    ASSERT_TRUE(second.ok) << second.error.description().toStdString();
    EXPECT_EQ(b.value(QStringLiteral("note")).value(QStringLiteral("fileSyncData")).toByteArray(), QByteArray(50000, 'w'));
    b.remove(QStringLiteral("gone"));
    b.put(QStringLiteral("note"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("Edited on b")}});
    ASSERT_TRUE(b.sync().ok);
    ASSERT_TRUE(a.sync().ok);
    EXPECT_FALSE(a.records.contains(QStringLiteral("gone")));
    EXPECT_EQ(a.value(QStringLiteral("note")).value(QStringLiteral("title")).toString(), QStringLiteral("Edited on b"));
    EXPECT_TRUE(synctest::sameContents(a, b));
    // Nothing was left under a temporary name, and a file once there is never replaced.
    for (const QString& name : QDir(server.root + QStringLiteral("/dav/sync/blobs")).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.startsWith(WebDavSyncFolder::TemporaryPrefix)) << name.toStdString();
    WebDavSyncFolder folder(server.url(), QStringLiteral("alice"), QStringLiteral("secret"));
    Error error;
    const QString blob = QDir(server.root + QStringLiteral("/dav/sync/blobs")).entryList(QDir::Files).value(0);
    ASSERT_FALSE(blob.isEmpty());
    EXPECT_FALSE(folder.writeOnce(QStringLiteral("blobs/") + blob, "other", &error));
    EXPECT_EQ(error.code(), SyncTransport::AlreadyExistsError);
    EXPECT_EQ(test::readFile(server.root + QStringLiteral("/dav/sync/blobs/") + blob).size(), 50000);
}

TEST(WebDavSync, WrongCredentialsAndAnUnreachableServerAreReported)
{
    START_SERVER(server);
    Replica wrong(test::makeTemporaryFolder(QStringLiteral("wrong")),
                  std::make_unique<WebDavSyncFolder>(server.url(), QStringLiteral("alice"), QStringLiteral("guess")));
    wrong.put(QStringLiteral("note"), NoteEntity, {{QStringLiteral("title"), QStringLiteral("Private")}});
    const Replica::Result refused = wrong.sync();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error.code(), SyncTransport::AuthenticationError);
    EXPECT_TRUE(QDir(server.root + QStringLiteral("/dav/sync")).isEmpty());

    QUrl closed = server.url();
    closed.setPort(freePort());
    Replica unreachable(test::makeTemporaryFolder(QStringLiteral("unreachable")),
                        std::make_unique<WebDavSyncFolder>(closed, QStringLiteral("alice"), QStringLiteral("secret")));
    const Replica::Result failed = unreachable.sync();
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error.code(), SyncTransport::UnreachableError);
    // Plain http goes only to this computer; anything else must be https.
    EXPECT_FALSE(WebDavSyncFolder::isAcceptableUrl(QUrl(QStringLiteral("http://example.org/dav/"))));
    EXPECT_TRUE(WebDavSyncFolder::isAcceptableUrl(QUrl(QStringLiteral("https://example.org/dav/"))));
    EXPECT_FALSE(WebDavSyncFolder::isAcceptableUrl(QUrl(QStringLiteral("https://alice:secret@example.org/dav/"))));
}
