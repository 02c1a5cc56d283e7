#pragma once

#include "platform/core/Error.h"
#include "platform/desktop/ApplicationInfo.h"

#include <QDBusConnection>
#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>

namespace platform {

// The desktop's view of files and the applications that open them: types, kinds and icons (through
// FileTypes), the default and all applications for a file or URL (the freedesktop MIME application
// lists, read through GIO), opening with the default or a chosen application, and showing a file in
// the file manager. Applications are started from their desktop entries with the file's absolute
// path or URL as one argument, never through a shell.
//
// Revealing goes through org.freedesktop.FileManager1, else opens the enclosing folder.
class Workspace {
public:
    static inline const QString ErrorDomain = QStringLiteral("NSCocoaErrorDomain");
    enum ErrorCode { NoApplication = 1, LaunchFailed = 2, NoSuchFile = 3 };

    static QIcon iconForFile(const QString& path);
    // The type identifier of the file ("public.plain-text"); empty with an error when nothing is there.
    static QString typeOfFile(const QString& path, Error* error = nullptr);
    static QString kindForFile(const QString& path);
    static QString mimeTypeForFile(const QString& path);

    static ApplicationInfo defaultApplicationForFile(const QString& path);
    static ApplicationInfo defaultApplicationForUrl(const QUrl& url);
    // Every application that says it opens the file or URL, the default first.
    static QList<ApplicationInfo> applicationsForFile(const QString& path);
    static QList<ApplicationInfo> applicationsForUrl(const QUrl& url);
    // The entry with the given desktop id; null when none is installed.
    static ApplicationInfo application(const QString& identifier);
    static QIcon iconForApplication(const ApplicationInfo& application);

    // Opens with the application of the given desktop id, or the default one when it is empty.
    static bool openFile(
        const QString& path, const QString& applicationIdentifier = {}, Error* error = nullptr);
    // Opens several files with one application (the default of the first file when empty), in one start
    // where the application takes several.
    static bool openFiles(
        const QStringList& paths, const QString& applicationIdentifier = {}, Error* error = nullptr);
    static bool openUrl(const QUrl& url, const QString& applicationIdentifier = {}, Error* error = nullptr);

    // Shows the file selected in a file manager window (org.freedesktop.FileManager1); without a file
    // manager on the bus, opens the folder that holds it. An empty path opens rootFolder.
    static bool selectFile(const QString& path, const QString& rootFolder = {}, Error* error = nullptr,
        const QDBusConnection& bus = QDBusConnection::sessionBus());
};

} // namespace platform
