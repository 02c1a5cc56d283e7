/*
 * Helpers that wait on the event loop and prepare files for tests. Temporary folders lie under
 * testRoot(), so setUpTestEnvironment has to run before makeTemporaryFolder. Setup that fails to
 * make a temporary folder or open a file for writing throws, which ends the test early.
 */
#include "tests/support/TestHelpers.h"

#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <stdexcept>

namespace test {

// The condition is tried before any event is processed, so one that already holds returns at once.
// With a timeout of 0 the loop still turns once and the condition is tried again.
bool runUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // A process stopped for a while (a busy machine) finds its time gone when it resumes: the loop
        // still turns once more before the wait gives up.
        const bool last = deadline.hasExpired();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (last)
            return condition();
        // Keeps the wait from spinning at full load when no events are pending.
        QThread::msleep(1);
    }
    return true;
}

void runFor(int milliseconds)
{
    // At least one pass of the loop, however late the process resumes.
    QDeadlineTimer deadline(milliseconds);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    } while (!deadline.hasExpired());
}

QString makeTemporaryFolder(const QString& prefix)
{
    // The UUID keeps folders with the same prefix apart.
    const QString path = testRoot() + QStringLiteral("/") + prefix + QStringLiteral("-")
                         + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create temporary folder");
    return path;
}

void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(contents);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The entry "a/b.txt" becomes a file holding the text "a/b.txt", so a test can tell by content
// where a moved file came from.
void makeTree(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        const QString path = root + QStringLiteral("/") + entry;
        if (entry.endsWith(QLatin1Char('/')))
            QDir().mkpath(path);
        else
            writeFile(path, entry.toUtf8());
    }
}

QProcessEnvironment userEnvironment(const QString& root)
{
    for (const char* folder : {"config", "data", "cache", "state", "runtime"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Starts from the current environment, so settings not replaced below, such as the offscreen
    // platform, reach the started program too.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), root + QStringLiteral("/Documents"));
    return environment;
}

} // namespace test
