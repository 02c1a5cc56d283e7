/*
 * Chooses this launch's log file, clears out old ones and can point standard error at a file. The
 * constructor rotates first and then fixes the name, but creates no log file; that happens when
 * redirectStandardErrorToFileAtPath is called with a path.
 */
#include "framework/HVNLogManager.h"

#include "framework/FileManagerExtensions.h"

#include "platform/core/Clock.h"
#include "platform/core/Format.h"
#include "platform/data/ApplicationFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

HVNLogManager& HVNLogManager::sharedManager()
{
    static HVNLogManager manager;
    return manager;
}

HVNLogManager::HVNLogManager()
{
    rotateLogs();
    const QString stamp = platform::Clock::current().now().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    const QString name = platform::formatString(QStringLiteral("%@_%@.log"), QCoreApplication::applicationName(), stamp);
    m_applicationLogFile = applicationLogDirectory() + QLatin1Char('/') + name;
}

QString HVNLogManager::logFilePrefix()
{
    return platform::formatString(QStringLiteral("%@_"), QCoreApplication::applicationName());
}

QString HVNLogManager::applicationLogDirectory() const
{
    const QString folder = platform::ApplicationFolders::logs();
    HVNExtensions::createDirectoryRecursivelyAtPath(folder);
    return folder;
}

bool HVNLogManager::redirectStandardErrorToFileAtPath(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!HVNExtensions::createDirectoryRecursivelyAtPath(folder))
        return false;
    // Opened before standard error is touched, so a file that cannot be made leaves it as it was.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // Sends buffered output to the old target before the descriptor changes; otherwise it would
    // turn up in the new file.
    std::fflush(stderr);
    // dup2 makes descriptor 2 refer to the file and does not copy the close-on-exec flag, so child
    // programs inherit it. The first descriptor can then be closed.
    const bool redirected = ::dup2(fd, STDERR_FILENO) >= 0;
    ::close(fd);
    return redirected;
}

void HVNLogManager::rotateLogs()
{
    const QString folder = applicationLogDirectory();
    const QString prefix = logFilePrefix();
    const QDir root(folder);

    QList<QFileInfo> logs;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo info(entries.next());
        // The test uses the path relative to the log folder. "App_2026-12-16-190503.log" matches,
        // while "CrashReporter/App_x.crash" does not, because it starts with the subfolder's name.
        if (root.relativeFilePath(info.filePath()).startsWith(prefix))
            logs.append(info);
    }
    // With nine or fewer files there is already room for this launch's file.
    if (logs.size() < MaximumLogFiles)
        return;

    // Oldest first by creation date; where the file system keeps none, by modification date.
    const auto created = [](const QFileInfo& info) {
        const QDateTime birth = info.birthTime();
        return birth.isValid() ? birth : info.lastModified();
    };
    std::stable_sort(logs.begin(), logs.end(),
                     [&](const QFileInfo& a, const QFileInfo& b) { return created(a) < created(b); });
    // Leaves nine files so that the new one makes ten: with 12 found, 12 - 9 = 3 of the oldest are
    // removed.
    const qsizetype excess = logs.size() - (MaximumLogFiles - 1);
    for (qsizetype i = 0; i < excess; ++i)
        QFile::remove(logs[i].filePath());
}
