/*
 * Turns attributed text into a Word 97 file by way of a Word 2007 file and an office suite run as
 * a child process. The input, the output, the suite's profile and its log all lie in one temporary
 * folder, which is deleted when write returns, so the result is read into memory first. A failing
 * step sets the error and returns an empty array, and an empty result from the converter counts as
 * a failure too.
 */
#include "platform/text/DocWriter.h"

#include "platform/text/DocxWriter.h"
#include "platform/text/TextAttributes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

Error conversionFailed(const QString& reason)
{
    return Error::make(TextErrorDomain, TextWriteFailedError,
                       QStringLiteral("The Word 97 document could not be made."), reason);
}

// The start of what the converter said, enough to tell why it failed.
QString converterLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The read stops at 2000 bytes, so a talkative converter cannot swell the error message. A log
    // that can't be opened gives an empty string, and the caller then leaves that part out.
    return QString::fromLocal8Bit(file.read(2000)).trimmed();
}

} // namespace

QString DocWriter::converterPath()
{
    // The first name found wins, so soffice is taken where both are on the search path.
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

QByteArray DocWriter::write(const AttributedString& text, const QVariantMap& documentAttributes, Error* error,
                            int timeLimitMilliseconds)
{
    const QString program = converterPath();
    if (program.isEmpty()) {
        setError(error, Error::make(TextErrorDomain, TextFormatUnavailableError,
                                    QStringLiteral("The document format \u201C%1\u201D is not available.").arg(DocFormatTextDocumentType),
                                    QStringLiteral("Word 97 documents are written by an office suite, and none is installed.")));
        return {};
    }
    // The failure is passed on as DocxWriter made it, and it is the error, not an empty array,
    // that decides here.
    Error failure;
    const QByteArray docx = DocxWriter::write(text, documentAttributes, &failure);
    if (!failure.isNull()) {
        setError(error, failure);
        return {};
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        setError(error, conversionFailed(folder.errorString()));
        return {};
    }
    const QDir work(folder.path());
    const QString input = work.filePath(QStringLiteral("document.docx"));
    const QString output = work.filePath(QStringLiteral("converted"));
    const QString log = work.filePath(QStringLiteral("converter.log"));
    QFile source(input);
    // The file is flushed and closed before the start because another process opens it by its
    // path; bytes still in the buffer would be missing there.
    if (!work.mkpath(QStringLiteral("converted")) || !source.open(QIODevice::WriteOnly) || source.write(docx) != docx.size()
        || !source.flush()) {
        setError(error, conversionFailed(source.errorString()));
        return {};
    }
    source.close();

    QProcess converter;
    converter.setProgram(program);
    // A profile of its own, so a suite the user has open neither takes the job nor is disturbed by it.
    converter.setArguments({QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                            QStringLiteral("--nolockcheck"),
                            QStringLiteral("-env:UserInstallation=") +
                                QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(QUrl::FullyEncoded),
                            QStringLiteral("--convert-to"), QStringLiteral("doc:MS Word 97"), QStringLiteral("--outdir"),
                            output, input});
    converter.setStandardInputFile(QProcess::nullDevice());
    converter.setStandardOutputFile(log);
    // Both streams share one log; appending keeps the error stream from emptying the file when it
    // is opened.
    converter.setStandardErrorFile(log, QIODevice::Append);
    // The suite's launcher starts the converter as its own child: a group of their own lets a conversion
    // that runs out of time be stopped whole.
    converter.setChildProcessModifier([] { ::setpgid(0, 0); });
    converter.start();
    if (!converter.waitForStarted()) {
        setError(error, conversionFailed(converter.errorString()));
        return {};
    }
    // The limit counts from a successful start, and 120000 is reported as 120 seconds. After the
    // kill the child is waited for, so it has ended before its folder is removed.
    if (!converter.waitForFinished(timeLimitMilliseconds)) {
        ::kill(-pid_t(converter.processId()), SIGKILL);
        converter.kill();
        converter.waitForFinished();
        setError(error, conversionFailed(QStringLiteral("The conversion did not finish in %1 seconds.").arg(timeLimitMilliseconds / 1000.0)));
        return {};
    }
    // The suite names its output after the input, so document.docx becomes document.doc in the
    // output folder.
    QFile result(QDir(output).filePath(QStringLiteral("document.doc")));
    // The exit code has a meaning only after a normal exit, so the status is looked at first, here
    // and in the choice of the reason. A good exit code is not enough: the document must also be
    // there to open.
    if (converter.exitStatus() != QProcess::NormalExit || converter.exitCode() != 0 || !result.open(QIODevice::ReadOnly)) {
        QString reason = converter.exitStatus() != QProcess::NormalExit
                             ? QStringLiteral("The converter stopped unexpectedly.")
                             : converter.exitCode() != 0 ? QStringLiteral("The converter ended with status %1.").arg(converter.exitCode())
                                                         : QStringLiteral("The converter wrote no document.");
        const QString said = converterLog(log);
        if (!said.isEmpty())
            reason += QLatin1Char(' ') + said;
        setError(error, conversionFailed(reason));
        return {};
    }
    const QByteArray data = result.readAll();
    if (data.isEmpty()) {
        setError(error, conversionFailed(QStringLiteral("The converter wrote an empty document.")));
        return {};
    }
    return data;
}

} // namespace platform
