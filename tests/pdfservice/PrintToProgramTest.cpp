#include "platform/core/PropertyList.h"
#include "shell/CVDefaultPreferences.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// A generous limit that only ends a hung run; nothing here waits for the clock.
constexpr int ProgramHungRunMs = 180000;

const QByteArray PrintedContent = QByteArrayLiteral("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");

// The names of the files under folder, at any depth.
QStringList filesBelow(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QFileInfo(it.next()).fileName());
    names.sort();
    return names;
}

} // namespace

// The program as a user runs it: its start writes the helper's desktop entry naming the built helper; the
// helper, given two printed PDFs, hands them to the running program, which imports both and removes the
// spool files, while the printed files stay where they are.
TEST(PrintToProgramTest, TheRunningProgramImportsBothPrintedPDFs)
{
    const QString root = test::makeTemporaryFolder(QStringLiteral("user"));
    const QString library = root + QStringLiteral("/Documents/Corvale/Default/Corvale.cvlibrary");
    QDir().mkpath(root + QStringLiteral("/config/Corvale"));
    ASSERT_TRUE(platform::PropertyList::writeToFile(
        QVariantMap{{CVDefaultPreferences::VersionKey, CVDefaultPreferences::currentSettingsVersion}},
        root + QStringLiteral("/config/Corvale/com.halvern.Corvale.plist"), platform::PropertyListFormat::Xml, true));
    const QProcessEnvironment environment = test::userEnvironment(root);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(test::programPath("corvale"), {library});
    ASSERT_TRUE(program.waitForStarted(30000));
    // The helper's desktop entry is written at the very end of the start-up.
    const QString entry = root + QStringLiteral("/data/applications/com.halvern.Corvale.SavePDF.desktop");
    EXPECT_TRUE(test::runUntil([&] { return QFileInfo::exists(entry) || program.state() == QProcess::NotRunning; }, ProgramHungRunMs));
    ASSERT_TRUE(QFileInfo::exists(entry));
    const QString helper = test::programPath("save_pdf_to_corvale");
    const QByteArray exec = QByteArray("Exec=\"") + QFile::encodeName(helper) + QByteArray("\" %F");
    EXPECT_TRUE(test::readFile(entry).contains(exec)) << test::readFile(entry).toStdString();
    EXPECT_TRUE(QFileInfo(helper).isExecutable());

    const QString printed = root + QStringLiteral("/PDF");
    QDir().mkpath(printed);
    const QStringList pdfs = {printed + QStringLiteral("/Quarterly report.pdf"), printed + QStringLiteral("/Boarding pass.pdf")};
    for (const QString& pdf : pdfs)
        test::writeFile(pdf, PrintedContent + pdf.toUtf8());
    QProcess print;
    print.setProcessEnvironment(environment);
    print.start(helper, pdfs);
    ASSERT_TRUE(print.waitForFinished(ProgramHungRunMs));
    EXPECT_EQ(print.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(print.exitCode(), 0) << print.readAllStandardError().toStdString();

    const QString libraryFolder = QFileInfo(library).path();
    const QStringList expected = {QStringLiteral("Boarding pass.pdf"), QStringLiteral("Quarterly report.pdf")};
    auto imported = [&] {
        const QStringList files = filesBelow(libraryFolder + QStringLiteral("/Documents"));
        return files == expected;
    };
    EXPECT_TRUE(test::runUntil([&] { return imported() || program.state() == QProcess::NotRunning; }, ProgramHungRunMs))
        << filesBelow(libraryFolder).join(' ').toStdString();
    EXPECT_TRUE(imported());
    const QString spool = root + QStringLiteral("/runtime/Corvale Print Spool");
    EXPECT_TRUE(test::runUntil([&] { return filesBelow(spool).isEmpty(); }, ProgramHungRunMs)) << filesBelow(spool).join(' ').toStdString();
    for (const QString& pdf : pdfs)
        EXPECT_TRUE(QFileInfo::exists(pdf)) << pdf.toStdString();

    // The import has ended once its notice was posted (here, with no notification service, logged): only
    // then does a quit not ask about a running import.
    auto log = [&] {
        QString text;
        for (const QString& name : QDir(root + QStringLiteral("/state/Corvale/Logs")).entryList({QStringLiteral("Corvale_*.log")}))
            text += QString::fromUtf8(test::readFile(root + QStringLiteral("/state/Corvale/Logs/") + name));
        return text;
    };
    EXPECT_TRUE(test::runUntil([&] { return log().contains(QLatin1String("\"Import Complete\"")) || program.state() == QProcess::NotRunning; },
                               ProgramHungRunMs));
    program.terminate();
    const bool ended = program.waitForFinished(ProgramHungRunMs);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << log().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << log().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << log().toStdString();
}
