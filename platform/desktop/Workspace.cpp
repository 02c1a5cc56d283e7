/*
 * Finds the applications for files and URLs and starts them through GIO, and shows a file in the
 * file manager over D-Bus. A file is reduced to its MIME type and any other URL to a scheme
 * handler type, so both go through the same helpers: defaultFor, allFor and launch. The helpers
 * release the GLib objects they obtain and hand out Qt values. Opening ends in launch, and
 * selectFile falls back on opening the containing folder when the file manager does not answer.
 * Operations that can fail report through the Error pointer.
 */
#include "platform/desktop/Workspace.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/data/FileTypes.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QMimeDatabase>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace platform {

namespace {

// The longest selectFile blocks for the reply to ShowItems, in milliseconds, before it opens the
// folder instead.
constexpr int CallTimeoutMs = 2000;
const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// Some GIO getters may return null, for example the identifier of an application without a desktop
// file; that becomes a null QString.
QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Copies what it needs and leaves the reference to app with the caller. A null app gives a default
// ApplicationInfo, which defaultFor passes on and allFor tests with isNull().
ApplicationInfo infoFrom(GAppInfo* app)
{
    ApplicationInfo info;
    if (!app)
        return info;
    info.identifier = fromUtf8(g_app_info_get_id(app));
    info.name = fromUtf8(g_app_info_get_display_name(app));
    info.executable = fromUtf8(g_app_info_get_executable(app));
    if (GIcon* icon = g_app_info_get_icon(app)) {
        // The icon belongs to app and is not released, but this string is newly allocated and must
        // be freed. It is a theme name for a simple themed icon and a path for a local file icon,
        // the two forms iconForApplication tells apart.
        gchar* text = g_icon_to_string(icon);
        info.iconName = fromUtf8(text);
        g_free(text);
    }
    return info;
}

// Desktop files declare the URL schemes they handle as pseudo MIME types: a mailto URL gives
// "x-scheme-handler/mailto".
QString contentTypeForUrl(const QUrl& url)
{
    return QStringLiteral("x-scheme-handler/") + url.scheme().toLower();
}

ApplicationInfo defaultFor(const QString& mimeType)
{
    // FALSE means the application need not support URIs. The reference returned is owned here and
    // released once its details are copied.
    GAppInfo* app = g_app_info_get_default_for_type(mimeType.toUtf8().constData(), FALSE);
    ApplicationInfo info = infoFrom(app);
    if (app)
        g_object_unref(app);
    return info;
}

// The default application comes first. GIO's full list normally has it as well, so entries already
// in the list are skipped.
QList<ApplicationInfo> allFor(const QString& mimeType)
{
    QList<ApplicationInfo> list;
    const ApplicationInfo preferred = defaultFor(mimeType);
    if (!preferred.isNull())
        list << preferred;
    GList* apps = g_app_info_get_all_for_type(mimeType.toUtf8().constData());
    for (GList* entry = apps; entry; entry = entry->next) {
        const ApplicationInfo info = infoFrom(G_APP_INFO(entry->data));
        if (!info.isNull() && !list.contains(info))
            list << info;
    }
    // Frees the list together with the reference held by each of its entries.
    g_list_free_full(apps, g_object_unref);
    return list;
}

// Starts app (or the default for contentType) with the URIs.
bool launch(const QStringList& uriList, const QString& contentType, const QString& applicationIdentifier,
    const QString& shownName, Error* error)
{
    // Both branches yield a reference owned here, so one unref below serves either. An identifier
    // that matches no desktop file ends in the NoApplication error and does not fall back to the
    // default application.
    GAppInfo* app = nullptr;
    if (!applicationIdentifier.isEmpty()) {
        GDesktopAppInfo* entry = g_desktop_app_info_new(applicationIdentifier.toUtf8().constData());
        app = entry ? G_APP_INFO(entry) : nullptr;
    } else {
        app = g_app_info_get_default_for_type(contentType.toUtf8().constData(), FALSE);
    }
    if (!app) {
        setError(error,
            Error::make(Workspace::ErrorDomain, Workspace::NoApplication,
                formatString(localizedString(QStringLiteral("There is no application set to open “%@”.")),
                    shownName)));
        return false;
    }
    GList* uris = nullptr;
    // The UTF-8 buffer is gone at the end of the statement, so the list needs its own copy, freed
    // with g_free after the launch.
    for (const QString& uri : uriList)
        uris = g_list_append(uris, g_strdup(uri.toUtf8().constData()));
    GError* failure = nullptr;
    // Success means that the application was started, not that it managed to open the URIs.
    const gboolean started = g_app_info_launch_uris(app, uris, nullptr, &failure);
    g_list_free_full(uris, g_free);
    g_object_unref(app);
    if (!started) {
        // GIO's message is copied into the error before the GError is freed.
        setError(error,
            Error::make(Workspace::ErrorDomain, Workspace::LaunchFailed,
                formatString(localizedString(QStringLiteral("“%@” could not be opened.")), shownName),
                failure ? fromUtf8(failure->message) : QString()));
        if (failure)
            g_error_free(failure);
        return false;
    }
    return true;
}

// A file manager counts as present when it is running or when the bus can start it on demand.
// Without a connection there is no bus interface to ask.
bool fileManagerPresent(const QDBusConnection& bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(FileManagerService);
    if (owned.isValid() && owned.value())
        return true;
    // Not running, but an activatable service is started by the bus when the call reaches it.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(FileManagerService);
}

} // namespace

QIcon Workspace::iconForFile(const QString& path)
{
    return FileTypes::iconForFile(path);
}

QString Workspace::typeOfFile(const QString& path, Error* error)
{
    // An empty identifier is taken to mean that the file does not exist; the caller gets the empty
    // string along with the error.
    const QString type = FileTypes::identifierForFile(path);
    if (type.isEmpty()) {
        Error failure = Error::make(ErrorDomain, NoSuchFile,
            formatString(
                localizedString(QStringLiteral("The file “%@” doesn’t exist.")), QFileInfo(path).fileName()));
        failure.setFilePath(path);
        setError(error, failure);
    }
    return type;
}

QString Workspace::kindForFile(const QString& path)
{
    return FileTypes::kindDescriptionForFile(path);
}

QString Workspace::mimeTypeForFile(const QString& path)
{
    // A folder has a MIME type as well, "inode/directory", which is how openFiles finds an
    // application for one.
    return QMimeDatabase().mimeTypeForFile(path).name();
}

ApplicationInfo Workspace::defaultApplicationForFile(const QString& path)
{
    return defaultFor(mimeTypeForFile(path));
}

ApplicationInfo Workspace::defaultApplicationForUrl(const QUrl& url)
{
    // A local file is judged by its own type, not by the "file" scheme, which says nothing about
    // what can open it.
    if (url.isLocalFile())
        return defaultApplicationForFile(url.toLocalFile());
    return defaultFor(contentTypeForUrl(url));
}

QList<ApplicationInfo> Workspace::applicationsForFile(const QString& path)
{
    return allFor(mimeTypeForFile(path));
}

QList<ApplicationInfo> Workspace::applicationsForUrl(const QUrl& url)
{
    if (url.isLocalFile())
        return applicationsForFile(url.toLocalFile());
    return allFor(contentTypeForUrl(url));
}

// Gives a default ApplicationInfo when no desktop file has this identifier.
ApplicationInfo Workspace::application(const QString& identifier)
{
    GDesktopAppInfo* entry = g_desktop_app_info_new(identifier.toUtf8().constData());
    if (!entry)
        return {};
    ApplicationInfo info = infoFrom(G_APP_INFO(entry));
    g_object_unref(entry);
    return info;
}

bool Workspace::openFile(const QString& path, const QString& applicationIdentifier, Error* error)
{
    return openFiles({ path }, applicationIdentifier, error);
}

// Checks all the paths before launching, so one missing file means that none is opened. The files
// go to a single application in one launch.
bool Workspace::openFiles(const QStringList& paths, const QString& applicationIdentifier, Error* error)
{
    QStringList uris;
    for (const QString& path : paths) {
        const QFileInfo file(path);
        if (path.isEmpty() || !file.exists()) {
            Error failure = Error::make(ErrorDomain, NoSuchFile,
                formatString(
                    localizedString(QStringLiteral("The file “%@” doesn’t exist.")), file.fileName()));
            failure.setFilePath(path);
            setError(error, failure);
            return false;
        }
        // GIO expects encoded absolute URIs: "a b.txt" becomes "a%20b.txt" after its folder.
        uris << QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
    }
    // Nothing to open counts as success; returning here also keeps constFirst() from being called
    // on an empty list.
    if (uris.isEmpty())
        return true;
    const QFileInfo first(paths.constFirst());
    const QString shown = paths.size() == 1
        ? first.fileName()
        : formatString(localizedString(QStringLiteral("%lu files")), qulonglong(paths.size()));
    // Without an identifier the first file's type picks the application for the whole list: a PNG
    // followed by a PDF both go to the default for PNG.
    return launch(uris, mimeTypeForFile(first.absoluteFilePath()), applicationIdentifier, shown, error);
}

QIcon Workspace::iconForApplication(const ApplicationInfo& application)
{
    if (application.iconName.isEmpty())
        return QIcon::fromTheme(QStringLiteral("application-x-executable"));
    // An absolute path is loaded as an image file; other names are looked up in the icon theme.
    if (application.iconName.startsWith(QLatin1Char('/')))
        return QIcon(application.iconName);
    return QIcon::fromTheme(application.iconName);
}

bool Workspace::openUrl(const QUrl& url, const QString& applicationIdentifier, Error* error)
{
    if (url.isLocalFile())
        return openFile(url.toLocalFile(), applicationIdentifier, error);
    // Without a scheme there is no handler type to look up, so this is reported as NoApplication
    // even when an application was named.
    if (!url.isValid() || url.scheme().isEmpty()) {
        setError(error,
            Error::make(ErrorDomain, NoApplication,
                formatString(localizedString(QStringLiteral("There is no application set to open “%@”.")),
                    url.toString())));
        return false;
    }
    return launch({ url.toString(QUrl::FullyEncoded) }, contentTypeForUrl(url), applicationIdentifier,
        url.toString(), error);
}

bool Workspace::selectFile(
    const QString& path, const QString& rootFolder, Error* error, const QDBusConnection& bus)
{
    // rootFolder matters only here; with a path given, the folder opened as a fallback is the
    // file's own.
    if (path.isEmpty())
        return openFile(rootFolder, {}, error);
    const QFileInfo file(path);
    if (!file.exists()) {
        Error failure = Error::make(ErrorDomain, NoSuchFile,
            formatString(localizedString(QStringLiteral("The file “%@” doesn’t exist.")), file.fileName()));
        failure.setFilePath(path);
        setError(error, failure);
        return false;
    }
    if (fileManagerPresent(bus)) {
        QDBusMessage call = QDBusMessage::createMethodCall(FileManagerService,
            QStringLiteral("/org/freedesktop/FileManager1"), FileManagerService, QStringLiteral("ShowItems"));
        // ShowItems takes a list of URIs and a startup id; the second argument has to be present
        // for the signature to match.
        call << QStringList { QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded) }
             << QString();
        // An error reply or a timeout is not passed to the caller but leads to the fallback below.
        if (bus.call(call, QDBus::Block, CallTimeoutMs).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    // Opens the containing folder in its default application, without selecting the file:
    // "/data/a.txt" opens "/data".
    return openFile(file.absolutePath(), {}, error);
}

} // namespace platform
