#include "platform/core/PropertyList.h"
#include "shell/CVDefaultPreferences.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString checkoutPath()
{
    return QDir::cleanPath(QString::fromUtf8(test::testDataDirectory()) + QStringLiteral("/../../.."));
}

// Why the queue cannot be tried here, or empty.
QString missingForPrintQueue()
{
    if (geteuid() != 0)
        return QStringLiteral("the print server is started as root");
    for (const char* tool : {"cupsd", "lp", "lpadmin", "lpstat", "unshare", "mount"})
        if (QStandardPaths::findExecutable(QLatin1String(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"), QStringLiteral("/bin")}).isEmpty())
            return QStringLiteral("no %1 (CORVALE_PRINT_QUEUE=1 ./scripts/install-deps.sh installs the print server)").arg(QLatin1String(tool));
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
        return QStringLiteral("no CUPS PDF printer (CORVALE_PRINT_QUEUE=1 ./scripts/install-deps.sh installs it)");
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return QStringLiteral("no private mount namespace here");
    return QString();
}

} // namespace

// The print queue as a user adds it: a job printed with lp to the queue "Corvale" on the CUPS PDF printer
// arrives in the printing user's library, and its title, full of shell text, runs nothing. The print
// server, the queue and the program run in a mount namespace of the test's own, whose /etc/cups and
// home folder are the test's folders.
TEST(PrintQueueTest, AJobPrintedToTheQueueArrivesInTheLibrary)
{
    const QString missing = missingForPrintQueue();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();

    const QString folder = test::makeTemporaryFolder(QStringLiteral("queue"));
    // The print server's filters run as "lp": they pass through the test's folders to the job's files.
    for (QString path = folder; path != QStringLiteral("/") && path != QStringLiteral("/tmp"); path = QFileInfo(path).path())
        chmod(QFile::encodeName(path).constData(), 0755);
    for (const char* name : {"etc-cups/ppd", "home/.config/Corvale", "hook", "spool/tmp", "cache", "state", "log", "tmp"})
        QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(name));
    chmod(QFile::encodeName(folder + QStringLiteral("/tmp")).constData(), 01777);
    chmod(QFile::encodeName(folder + QStringLiteral("/spool")).constData(), 0777);
    chmod(QFile::encodeName(folder + QStringLiteral("/spool/tmp")).constData(), 01777);
    chmod(QFile::encodeName(folder + QStringLiteral("/cache")).constData(), 0777);
    test::writeFile(folder + QStringLiteral("/etc-cups/cupsd.conf"),
                    QStringLiteral("Listen %1/cups.sock\nBrowsing Off\nLogLevel info\nWebInterface No\nDefaultAuthType None\n"
                                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                        .arg(folder)
                        .toUtf8());
    test::writeFile(folder + QStringLiteral("/etc-cups/cups-files.conf"),
                    QStringLiteral("RequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\nTempDir %1/tmp\n"
                                   "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                                   "Printcap %1/printcap\nUser lp\nGroup lp\nSystemGroup root\n")
                        .arg(folder)
                        .toUtf8());
    ASSERT_TRUE(platform::PropertyList::writeToFile(
        QVariantMap{{CVDefaultPreferences::VersionKey, CVDefaultPreferences::currentSettingsVersion}},
        folder + QStringLiteral("/home/.config/Corvale/com.halvern.Corvale.plist"), platform::PropertyListFormat::Xml, true));
    test::writeFile(folder + QStringLiteral("/minutes.txt"), "Minutes of the meeting\n\nThe budget was agreed.\n");

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
                             "XDG_DOCUMENTS_DIR", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QLatin1String(name));
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("/bin/sh"), test::dataPath(QStringLiteral("print-queue-run.sh")),
                                          folder, checkoutPath(), test::programPath("corvale")});
    ASSERT_TRUE(run.waitForStarted(30000));
    const bool ended = run.waitForFinished(600000);
    if (!ended)
        run.kill();
    const QByteArray output = run.readAllStandardOutput();
    const QByteArray errors = run.readAllStandardError();
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.exitCode(), 0) << errors.toStdString() << test::readFile(folder + QStringLiteral("/program.out")).toStdString();

    // One PDF, named after the job's title with everything but letters, digits, - and + made "_".
    const QStringList imported = QDir(folder + QStringLiteral("/home/Documents/Corvale/Default/Documents")).entryList({QStringLiteral("*.pdf")});
    ASSERT_EQ(imported.size(), 1) << output.toStdString();
    EXPECT_TRUE(imported.first().startsWith(QLatin1String("Minutes_"))) << imported.first().toStdString();
    EXPECT_TRUE(test::readFile(folder + QStringLiteral("/home/Documents/Corvale/Default/Documents/") + imported.first()).startsWith("%PDF-"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ran")));
    // The printed PDF stays in the printer's folder (the spool folder, the script saw, was emptied).
    EXPECT_EQ(QDir(folder + QStringLiteral("/home/PDF")).entryList({QStringLiteral("*.pdf")}), imported);
}
