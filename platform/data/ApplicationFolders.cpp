#include "platform/data/ApplicationFolders.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString environmentFolder(const char* variable, const QString& fallbackUnderHome)
{
    // XDG asks for an absolute path; a relative one is ignored like an unset one.
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + fallbackUnderHome);
}

// A folder we made or found that is ours alone: a real directory (not a link), owned by us, mode 0700.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString makeTemporaryFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        const QByteArray runtimePath = QFile::encodeName(QDir::cleanPath(runtime));
        struct stat info;
        // The runtime folder itself must be ours and closed to others, or it is no better than /tmp.
        if (::stat(runtimePath.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
            && (info.st_mode & 077) == 0) {
            const QByteArray path = runtimePath + '/' + QFile::encodeName(ApplicationFolders::ApplicationName);
            if ((::mkdir(path.constData(), 0700) == 0 || errno == EEXIST) && isPrivateFolder(path))
                return QFile::decodeName(path);
        }
    }
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + '/'
        + QFile::encodeName(ApplicationFolders::ApplicationName) + "-XXXXXX";
    if (::mkdtemp(pattern.data()))
        return QFile::decodeName(pattern);
    return {};
}

} // namespace

QString ApplicationFolders::applicationSupport()
{
    return environmentFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QLatin1Char('/') + ApplicationName;
}

QString ApplicationFolders::caches()
{
    return environmentFolder("XDG_CACHE_HOME", QStringLiteral(".cache")) + QLatin1Char('/') + ApplicationName;
}

QString ApplicationFolders::logs()
{
    return environmentFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) + QLatin1Char('/') + ApplicationName
        + QStringLiteral("/Logs");
}

QString ApplicationFolders::configuration()
{
    return environmentFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QLatin1Char('/') + ApplicationName;
}

QString ApplicationFolders::documents()
{
    // The variable overrides the user-dirs.dirs entry, which QStandardPaths reads.
    const QString variable = qEnvironmentVariable("XDG_DOCUMENTS_DIR");
    if (!variable.isEmpty() && QDir::isAbsolutePath(variable))
        return QDir::cleanPath(variable);
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString ApplicationFolders::temporary()
{
    // Made again if something removed it while the program ran (a cleaner of the runtime folder). Never
    // destroyed: the program's exit handlers still clean up their temporary folders after the function
    // statics made since they were installed are gone.
    static QMutex* mutex = new QMutex;
    static QString* folder = new QString;
    QMutexLocker locker(mutex);
    if (folder->isEmpty() || !isPrivateFolder(QFile::encodeName(*folder)))
        *folder = makeTemporaryFolder();
    return *folder;
}

} // namespace platform
