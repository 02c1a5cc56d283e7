#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The hook as the print queue installs it, from the checkout.
QString hookPath()
{
    return QDir::cleanPath(QString::fromUtf8(test::testDataDirectory()) + QStringLiteral("/../../../scripts/print-queue-hook.sh"));
}

// A path quoted as the program quotes it in an Exec line of a desktop entry.
QString quotedForExec(const QString& path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted.replace(QLatin1Char('%'), QStringLiteral("%%")) + QLatin1Char('"');
}

} // namespace

// The print queue's hook hands the printed PDF to the helper the user's desktop entry names (a name the
// program quoted, with quotes, dollars and percent signs in it) as one argument, however the file is
// named: nothing in the name is run. A path that is not the user's own regular PDF file is refused.
TEST(PrintQueueHookTest, HandsThePrintedFileOnAsOneArgument)
{
    const QString folder = test::makeTemporaryFolder(QStringLiteral("queue"));
    const QString record = folder + QStringLiteral("/started");
    const QString helper = folder + QStringLiteral("/Save \"PDF\" $HOME `x` 100% \\ helper");
    test::writeFile(helper, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"%1\"\n").arg(record).toUtf8());
    QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(applications);
    const QString entry = QDir(applications).filePath(QStringLiteral("com.halvern.Corvale.SavePDF.desktop"));
    test::writeFile(entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=Save PDF to Corvale\nExec=%1 %F\n")
                               .arg(quotedForExec(helper))
                               .toUtf8());

    const QString marker = folder + QStringLiteral("/ran");
    const QString hostile = folder + QStringLiteral("/Notes; $(touch %1) `touch %1` it's.pdf").arg(marker);
    test::writeFile(hostile, "%PDF-1.4\n");
    const QString plain = folder + QStringLiteral("/Minutes.pdf");
    test::writeFile(plain, "%PDF-1.4\n");
    const QString link = folder + QStringLiteral("/Link.pdf");
    ASSERT_TRUE(QFile::link(plain, link));
    const QString notPDF = folder + QStringLiteral("/Minutes.txt");
    test::writeFile(notPDF, "text\n");

    struct Case {
        const char* what;
        QString path;
        bool handedOver;
    };
    const QList<Case> cases = {
        {"a name full of shell text", hostile, true},
        {"a plain name", plain, true},
        {"a link", link, false},
        {"a name without the PDF extension", notPDF, false},
        {"a relative path", QStringLiteral("Minutes.pdf"), false},
        {"a missing file", folder + QStringLiteral("/Gone.pdf"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(record);
        QProcess hook;
        hook.setWorkingDirectory(folder);
        // As the printer calls it: the PDF, the user's name, the name the job gave.
        hook.start(QStringLiteral("/bin/sh"), {hookPath(), c.path, QStringLiteral("user"), QStringLiteral("user")});
        ASSERT_TRUE(hook.waitForFinished(60000));
        EXPECT_EQ(hook.exitCode() == 0, c.handedOver) << hook.readAllStandardError().toStdString();
        EXPECT_EQ(QFileInfo::exists(record), c.handedOver);
        if (c.handedOver) {
            EXPECT_EQ(QString::fromUtf8(test::readFile(record)), QLatin1Char('[') + c.path + QLatin1Char(']'));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(marker));

    // Without the helper's desktop entry (the program never started) the PDF stays and the hook says why.
    QFile::remove(entry);
    QProcess hook;
    hook.start(QStringLiteral("/bin/sh"), {hookPath(), plain, QStringLiteral("user"), QStringLiteral("user")});
    ASSERT_TRUE(hook.waitForFinished(60000));
    EXPECT_NE(hook.exitCode(), 0);
    EXPECT_TRUE(hook.readAllStandardError().contains("start Corvale once"));
    EXPECT_TRUE(QFileInfo::exists(plain));
}
