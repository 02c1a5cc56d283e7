/*
 * Hands printed PDFs over to the main program. applicationOpenFiles drives the whole path: it
 * finds the executable, sorts the given paths into accepted and refused, writes a print import
 * file for the accepted ones and starts the program with that file as its argument. It returns 0
 * on success and 1 when something was refused or failed. Alerts and web addresses go through two
 * stored callables, whose defaults write to standard error and run xdg-open.
 */
#include "pdfservice/AppController.h"

#include "pdfservice/CVPrintImportWriter.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#ifndef CORVALE_PRODUCT_PAGE
#define CORVALE_PRODUCT_PAGE "https://www.halvern.com/corvale/"
#endif

using platform::formatString;
using platform::localizedString;

namespace {

// The running program's socket in the user's runtime folder.
const QString ProgramSocketName = QStringLiteral("Corvale.instance");

void writeToStandardError(const QString& text)
{
    // The text is an argument and not the format itself, so a percent sign in a path is printed as
    // it is.
    std::fprintf(stderr, "Save PDF to Corvale: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The first argument of a desktop entry's Exec value: quoted as desktop entries quote, or up to the
// first space.
QString firstExecArgument(const QString& value)
{
    // The general escapes of a value first (\s, \n, \t, \r, \\), then the Exec quoting.
    QString unescaped;
    // Two rounds of unescaping mean that four backslashes inside quotes become two here and one in
    // the quoting step below.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            if (next == QLatin1Char('s'))
                unescaped += QLatin1Char(' ');
            else if (next == QLatin1Char('n') || next == QLatin1Char('t') || next == QLatin1Char('r'))
                return QString();
            else if (next == QLatin1Char('\\'))
                unescaped += QLatin1Char('\\');
            else
                unescaped += QLatin1Char('\\') + QString(next);
            continue;
        }
        unescaped += value[i];
    }
    QString argument;
    if (unescaped.startsWith(QLatin1Char('"'))) {
        // For "/opt/My App/run" %U in the file, this returns /opt/My App/run at the closing quote.
        // Without a closing quote the result is empty.
        for (qsizetype i = 1; i < unescaped.size(); ++i) {
            const QChar c = unescaped[i];
            if (c == QLatin1Char('"'))
                return argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
            // The character after a backslash is taken literally, so an escaped quote does not end
            // the argument.
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size())
                argument += unescaped[++i];
            else
                argument += c;
        }
        return QString();
    }
    argument = unescaped.section(QLatin1Char(' '), 0, 0);
    return argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// The program a desktop entry starts, or empty.
QString programOfDesktopEntry(const QString& entryPath)
{
    QFile file(entryPath);
    // Files above 1 << 20 bytes (1048576) are turned away before readAll would load them into
    // memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        return QString();
    bool inMainGroup = false;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each group header sets the flag anew, so an Exec line in another group, such as one
            // for an extra action, is passed over.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Exec"))
            continue;
        const QString program = firstExecArgument(line.mid(equals + 1).trimmed());
        if (program.isEmpty())
            return QString();
        // A bare name is searched for in the executable path. One with a slash is returned
        // unchanged, and isExecutableFile later rejects it if it is relative.
        return program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    }
    return QString();
}

// The alert of a print that could not be handed over, with its one default button.
AppController::Alert errorAlert(const QString& informativeText)
{
    return {localizedString("Cannot save the PDF to Corvale because an error occurred."), informativeText, {localizedString("OK")}};
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && QDir::isAbsolutePath(path) && info.isFile() && info.isExecutable();
}

} // namespace

AppController::AppController()
    : m_presentAlert([](const Alert& alert) {
          writeToStandardError(alert.informativeText.isEmpty() ? alert.messageText
                                                               : alert.messageText + QLatin1Char(' ') + alert.informativeText);
          // Answers as if the last button had been pressed: 1000 for one button or none, 1001 for
          // two. For the alert about a missing program that is "Cancel", so the default does not
          // open the product page.
          return qint64(1000 + qMax<qsizetype>(alert.buttons.size(), 1) - 1);
      }),
      m_openURL([](const QUrl& url) {
          return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
      })
{
}

QUrl AppController::productPageURL()
{
    return QUrl(QStringLiteral(CORVALE_PRODUCT_PAGE));
}

QString AppController::mainProgramPath()
{
    // A program next to this one wins over the one named by the desktop entry.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(MainProgramName);
    if (isExecutableFile(beside))
        return beside;
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, MainProgramDesktopEntry);
    if (!entry.isEmpty()) {
        const QString program = programOfDesktopEntry(entry);
        if (isExecutableFile(program))
            return program;
    }
    return QString();
}

bool AppController::isProgramRunning()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(QDir(runtime).filePath(ProgramSocketName));
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero byte, so a length equal to the array is refused
    // too. The zeroed structure supplies that byte.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    // Connecting is the real test: a socket file left behind by a program that has ended exists
    // but refuses the connection.
    const bool connected = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(descriptor);
    return connected;
}

qint64 AppController::presentAlert(const Alert& alert) const
{
    return m_presentAlert(alert);
}

int AppController::applicationOpenFiles(const QStringList& paths)
{
    const QString program = mainProgramPath();
    if (program.isEmpty()) {
        const qint64 answer = presentAlert({localizedString("Corvale is not installed on this computer."),
                                            localizedString("Please re-install Corvale and try again."),
                                            {localizedString("Download Corvale"), localizedString("Cancel")}});
        if (answer == 1000)
            m_openURL(productPageURL());
        return 1;
    }
    // With no display the program can only be reached while it runs; nothing is written otherwise.
    const bool running = !m_canStartProgram && isProgramRunning();
    if (!m_canStartProgram && !running) {
        presentAlert(errorAlert(localizedString("Corvale is not running, and without a display it cannot be started. "
                                                "The printed PDF was left where it is.")));
        return 1;
    }

    QStringList accepted;
    QStringList refusals;
    // Refused paths do not hold back the others. With three paths and one refusal, a single alert
    // appears, two files are handed over and the result is still 1.
    for (const QString& path : paths) {
        if (const std::optional<QString> refusal = CVPrintImportWriter::refusalForPath(path))
            refusals.append(*refusal);
        else
            accepted.append(path);
    }
    int status = 0;
    if (!refusals.isEmpty()) {
        presentAlert(errorAlert(refusals.join(QLatin1Char('\n'))));
        status = 1;
    }
    // Being given no paths at all is a success, whereas having all of them refused is not.
    if (accepted.isEmpty())
        return paths.isEmpty() ? 0 : 1;

    const CVPrintImportWriter::Result result = CVPrintImportWriter::writePrintImport(accepted);
    // An empty file name is how the writer reports failure.
    if (result.printImportFile.isEmpty()) {
        presentAlert(errorAlert(result.errorDescription));
        return 1;
    }

    QProcess start;
    start.setProgram(program);
    start.setArguments({result.printImportFile});
    if (running) {
        // A start that only hands the file to the running program needs no display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the current environment, so the started program keeps the other
        // variables.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        start.setProcessEnvironment(environment);
    }
    start.setStandardInputFile(QProcess::nullDevice());
    // The started program lives on by itself, so success here means that it started, not that the
    // import worked. After a failed start the import just written has no taker and is removed.
    if (!start.startDetached()) {
        CVPrintImportWriter::removePrintImport(result);
        presentAlert(errorAlert(formatString(localizedString("Corvale could not be started: %@"), start.errorString())));
        return 1;
    }
    return status;
}
