#include "pdfservice/AppController.h"
#include "pdfservice/CVPrintImportWriter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/Uuid.h"
#include "shell/CVOpenRequests.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A generous limit that only ends a hung run; nothing here waits for the clock.
constexpr int HungRunMs = 180000;

const QByteArray PDFContent = QByteArrayLiteral("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The program's own desktop entry, naming a stand-in program that notes the files it was started with.
class StandInProgram {
public:
    StandInProgram()
        : m_folder(test::makeTemporaryFolder(QStringLiteral("program"))), m_record(m_folder + QStringLiteral("/started"))
    {
        const QString program = m_folder + QStringLiteral("/corvale stand-in");
        test::writeFile(program, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"%1.partial\" && mv \"%1.partial\" \"%1\"\n")
                                     .arg(m_record)
                                     .toUtf8());
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QDir().mkpath(applications);
        m_entry = QDir(applications).filePath(AppController::MainProgramDesktopEntry);
        test::writeFile(m_entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=Corvale\nExec=\"%1\" %U\n").arg(program).toUtf8());
    }
    ~StandInProgram()
    {
        QFile::remove(m_entry);
        QDir(m_folder).removeRecursively();
    }
    // The arguments of its start, once it has started.
    QStringList waitForStart() const
    {
        if (!test::runUntil([&] { return QFileInfo::exists(m_record); }, HungRunMs))
            return {};
        return QString::fromUtf8(test::readFile(m_record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool started() const { return QFileInfo::exists(m_record); }

private:
    QString m_folder;
    QString m_record;
    QString m_entry;
};

struct Presented {
    QList<AppController::Alert> alerts;
    QList<QUrl> opened;
};

// A controller that may start the program, with its alerts and opened pages noted.
void prepare(AppController& controller, Presented& presented, qint64 answer = 1001)
{
    controller.setCanStartProgram(true);
    controller.setAlertPresenter([&presented, answer](const AppController::Alert& alert) {
        presented.alerts.append(alert);
        return answer;
    });
    controller.setURLOpener([&presented](const QUrl& url) {
        presented.opened.append(url);
        return true;
    });
}

class PrintHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        spool = CVPrintImportWriter::spoolFolderPath();
        ASSERT_FALSE(spool.isEmpty());
        QDir(spool).removeRecursively();
        printed = test::makeTemporaryFolder(QStringLiteral("printed"));
    }
    void TearDown() override
    {
        QDir(spool).removeRecursively();
        QDir(printed).removeRecursively();
    }

    QString pdf(const QString& name, const QByteArray& content = PDFContent) const
    {
        const QString path = QDir(printed).filePath(name);
        test::writeFile(path, content);
        return path;
    }

    QString spool;
    QString printed;
};

} // namespace

// Two printed PDFs become one print import file in the spool folder: a binary property list named after a
// new UUID that lists copies of both, in the order given, which the program's reader takes; the printed
// files stay where they are. A second print gives a second file beside it, and a copy whose name is taken
// gets a name of its own.
TEST_F(PrintHelperTest, WritesAPrintImportFileTheProgramReads)
{
    StandInProgram program;
    const QString first = pdf(QStringLiteral("Invoice.pdf"));
    const QString second = pdf(QStringLiteral("Letter"), PDFContent + "second");
    AppController controller;
    Presented presented;
    prepare(controller, presented);
    ASSERT_EQ(controller.applicationOpenFiles({first, second}), 0);
    EXPECT_TRUE(presented.alerts.isEmpty());

    const QStringList started = program.waitForStart();
    ASSERT_EQ(started.size(), 1);
    const QString request = started.first();
    EXPECT_EQ(QFileInfo(request).absolutePath(), spool);
    EXPECT_EQ(QFileInfo(request).suffix(), QStringLiteral("cvprintimport"));
    EXPECT_TRUE(platform::Uuid::isValidString(QFileInfo(request).completeBaseName())) << request.toStdString();
    EXPECT_TRUE(test::readFile(request).startsWith("bplist00"));
    const QStringList copies = {QDir(spool).filePath(QStringLiteral("Invoice.pdf")), QDir(spool).filePath(QStringLiteral("Letter.pdf"))};
    EXPECT_EQ(platform::PropertyList::fromFile(request).toMap(),
              (QVariantMap{{QStringLiteral("filenames"), QVariantList{copies[0], copies[1]}}}));
    const std::optional<QStringList> read = CVOpenRequests::printImportFilenames(request);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, copies);
    EXPECT_EQ(test::readFile(copies[0]), test::readFile(first));
    EXPECT_EQ(test::readFile(copies[1]), test::readFile(second));
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    struct stat info = {};
    ASSERT_EQ(stat(QFile::encodeName(spool).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Nothing but what the print import lists: no temporary file is left.
    EXPECT_EQ(entriesOf(spool), (QStringList{QFileInfo(request).fileName(), QStringLiteral("Invoice.pdf"), QStringLiteral("Letter.pdf")}));

    const CVPrintImportWriter::Result again = CVPrintImportWriter::writePrintImport({first});
    ASSERT_FALSE(again.printImportFile.isEmpty()) << again.errorDescription.toStdString();
    EXPECT_NE(again.printImportFile, request);
    EXPECT_EQ(QFileInfo(again.printImportFile).absolutePath(), spool);
    EXPECT_EQ(again.copies, QStringList{QDir(spool).filePath(QStringLiteral("Invoice 2.pdf"))});
    EXPECT_EQ(test::readFile(copies[0]), test::readFile(first));

    // The same file moved out of the spool folder is not taken by the program.
    const QString moved = QDir(printed).filePath(QFileInfo(request).fileName());
    ASSERT_TRUE(QFile::copy(request, moved));
    EXPECT_FALSE(CVOpenRequests::printImportFilenames(moved).has_value());
}

// A path that is no readable, regular PDF file is refused with an alert naming it and is not copied; the
// others of the same print are handed over all the same.
TEST_F(PrintHelperTest, RefusesWhatIsNoReadablePDF)
{
    const QString good = pdf(QStringLiteral("Good.pdf"));
    const QString text = pdf(QStringLiteral("Notes.pdf"), "Just some text\n");
    const QString empty = pdf(QStringLiteral("Empty.pdf"), "");
    const QString folder = QDir(printed).filePath(QStringLiteral("Folder.pdf"));
    QDir().mkpath(folder);
    const QString pipe = QDir(printed).filePath(QStringLiteral("Pipe.pdf"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString unreadable = pdf(QStringLiteral("Locked.pdf"));
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::Permissions()));
    const QString newline = pdf(QStringLiteral("Two\nLines.pdf"));
    const QString otherSpool = QDir(printed).filePath(QStringLiteral("other/Corvale Print Spool"));
    QDir().mkpath(otherSpool);
    const QString others = QDir(otherSpool).filePath(QStringLiteral("Theirs.pdf"));
    test::writeFile(others, PDFContent);

    struct Case {
        const char* what;
        QString path;
        const char* reason;
    };
    const QList<Case> cases = {
        {"a text file named like a PDF", text, "is not a PDF file"},
        {"an empty file", empty, "is not a PDF file"},
        {"a folder", folder, "is not a PDF file"},
        {"a pipe (not waited on)", pipe, "is not a PDF file"},
        {"an unreadable file", unreadable, "cannot be read"},
        {"a missing file", QDir(printed).filePath(QStringLiteral("Gone.pdf")), "cannot be read"},
        {"a name with a line break", newline, "line break"},
        {"a relative path", QStringLiteral("Good.pdf"), "is not the full path"},
        {"a file in another user's spool folder", others, "another user"},
    };
    // The superuser reads every file: the unreadable one is checked as another user (who could not read the
    // program's desktop entry either).
    const bool superuser = geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (superuser && c.path == unreadable) {
            ASSERT_EQ(seteuid(65534), 0);
            const std::optional<QString> refusal = CVPrintImportWriter::refusalForPath(c.path);
            ASSERT_EQ(seteuid(0), 0);
            ASSERT_TRUE(refusal.has_value());
            EXPECT_TRUE(refusal->contains(QLatin1String(c.reason))) << refusal->toStdString();
            continue;
        }
        StandInProgram program;
        AppController controller;
        Presented presented;
        prepare(controller, presented);
        EXPECT_EQ(controller.applicationOpenFiles({c.path}), 1);
        ASSERT_EQ(presented.alerts.size(), 1);
        EXPECT_EQ(presented.alerts[0].messageText, QStringLiteral("Cannot save the PDF to Corvale because an error occurred."));
        EXPECT_TRUE(presented.alerts[0].informativeText.contains(QLatin1String(c.reason))) << presented.alerts[0].informativeText.toStdString();
        EXPECT_FALSE(presented.alerts[0].informativeText.contains(QLatin1Char('\n')));
        EXPECT_TRUE(entriesOf(spool).isEmpty()) << entriesOf(spool).join(' ').toStdString();
        EXPECT_FALSE(program.started());
    }

    // One bad file among good ones: the good ones go.
    StandInProgram program;
    AppController controller;
    Presented presented;
    prepare(controller, presented);
    EXPECT_EQ(controller.applicationOpenFiles({text, good}), 1);
    ASSERT_EQ(presented.alerts.size(), 1);
    EXPECT_TRUE(presented.alerts[0].informativeText.contains(QStringLiteral("Notes.pdf")));
    const QStringList started = program.waitForStart();
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(CVOpenRequests::printImportFilenames(started.first()), QStringList{QDir(spool).filePath(QStringLiteral("Good.pdf"))});
}

// The spool folder is used only when it is a real folder of this user that no one else may enter: a link
// in its place (to a folder of someone else's, say) or an open folder is refused, and nothing is written.
TEST_F(PrintHelperTest, WritesOnlyIntoAPrivateSpoolFolderOfItsOwn)
{
    const QString good = pdf(QStringLiteral("Good.pdf"));
    const QString elsewhere = test::makeTemporaryFolder(QStringLiteral("elsewhere"));
    QFile::setPermissions(elsewhere, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const QList<Case> cases = {
        {"a link to another folder", [&] { ASSERT_TRUE(QFile::link(elsewhere, spool)); }},
        {"a folder others may enter", [&] {
             QDir().mkpath(spool);
             chmod(QFile::encodeName(spool).constData(), 0755);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const CVPrintImportWriter::Result result = CVPrintImportWriter::writePrintImport({good});
        EXPECT_TRUE(result.printImportFile.isEmpty());
        EXPECT_TRUE(result.errorDescription.contains(QLatin1String("not a folder private to you"))) << result.errorDescription.toStdString();
        EXPECT_TRUE(entriesOf(elsewhere).isEmpty());
        EXPECT_TRUE(entriesOf(spool).isEmpty() || QFileInfo(spool).isSymLink());
        QFile::remove(spool);
        QDir(spool).removeRecursively();
    }
}

// Without the program nothing is written: "Download Corvale" opens the product page; and without a display
// a program that is not running is not started.
TEST_F(PrintHelperTest, WithoutTheProgramNothingIsWritten)
{
    const QString good = pdf(QStringLiteral("Good.pdf"));
    {
        AppController controller;
        Presented presented;
        prepare(controller, presented, 1000);
        EXPECT_EQ(controller.applicationOpenFiles({good}), 1);
        ASSERT_EQ(presented.alerts.size(), 1);
        EXPECT_EQ(presented.alerts[0].messageText, QStringLiteral("Corvale is not installed on this computer."));
        EXPECT_EQ(presented.alerts[0].informativeText, QStringLiteral("Please re-install Corvale and try again."));
        EXPECT_EQ(presented.alerts[0].buttons, (QStringList{QStringLiteral("Download Corvale"), QStringLiteral("Cancel")}));
        EXPECT_EQ(presented.opened, QList<QUrl>{AppController::productPageURL()});
        EXPECT_FALSE(QFileInfo::exists(spool));
    }
    {
        StandInProgram program;
        AppController controller;
        Presented presented;
        prepare(controller, presented);
        controller.setCanStartProgram(false);
        EXPECT_EQ(controller.applicationOpenFiles({good}), 1);
        ASSERT_EQ(presented.alerts.size(), 1);
        EXPECT_TRUE(presented.alerts[0].informativeText.contains(QLatin1String("Corvale is not running"))) << presented.alerts[0].informativeText.toStdString();
        EXPECT_FALSE(QFileInfo::exists(spool));
        EXPECT_FALSE(program.started());
    }
}

// The helper killed half-way through writing its print import file leaves no file with a name the program
// takes, and what it left is not read as one.
TEST_F(PrintHelperTest, AKillWhileWritingLeavesNoPrintImportFile)
{
    const QString good = pdf(QStringLiteral("Good.pdf"));
    // Without a display the helper hands over only to a running program: a socket stands in for it.
    const QString socketPath = QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(QStringLiteral("Corvale.instance"));
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    unlink(encoded.constData());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(CVPrintImportWriter::StopWhileWritingVariable), QStringLiteral("1"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    helper.setProcessEnvironment(environment);
    helper.start(test::programPath("save_pdf_to_corvale"), {good});
    ASSERT_TRUE(helper.waitForStarted(30000));
    const QString status = QStringLiteral("/proc/%1/stat").arg(helper.processId());
    auto stopped = [&] {
        const QByteArray stat = test::readFile(status);
        const qsizetype end = stat.lastIndexOf(')');
        return end > 0 && stat.mid(end + 2, 1) == "T";
    };
    EXPECT_TRUE(test::runUntil([&] { return stopped() || helper.state() == QProcess::NotRunning; }, HungRunMs))
        << helper.readAllStandardError().toStdString();
    ASSERT_TRUE(stopped()) << helper.readAllStandardError().toStdString();
    kill(pid_t(helper.processId()), SIGKILL);
    ASSERT_TRUE(helper.waitForFinished(30000));
    close(listener);
    unlink(encoded.constData());

    const QStringList left = entriesOf(spool);
    EXPECT_TRUE(left.filter(QStringLiteral(".cvprintimport")).isEmpty()) << left.join(' ').toStdString();
    // The half-written file is hidden under a temporary name, and it is no print import file the program reads.
    const QStringList partial = left.filter(QStringLiteral(".partial"));
    ASSERT_EQ(partial.size(), 1) << left.join(' ').toStdString();
    EXPECT_TRUE(partial.first().startsWith(QLatin1Char('.')));
    EXPECT_FALSE(CVOpenRequests::printImportFilenames(QDir(spool).filePath(partial.first())).has_value());
}
