/*
 * Builds the program's name and version texts and its folder paths, and reads or changes whether
 * it starts at login. The text functions without a parameter pass a freshly built dictionary to
 * the overload that does the work. The login functions compare the file URL of the running
 * executable with the entries of a LoginItems object, either the caller's or one shared static
 * object. A change removes the matching entries and appends a new one if wanted; failures are
 * logged and returned as false.
 */
#include "util/ApplicationExtensions.h"

#include "platform/core/Format.h"
#include "platform/data/ApplicationFolders.h"
#include "platform/data/FileManager.h"
#include "util/AutostartLoginItems.h"
#include "util/LogLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace HSExtensions {

namespace {

QUrl applicationUrl()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

util::LoginItems& userLoginItems()
{
    // Built on the first call and kept until exit, so the autostart folder chosen by its
    // constructor stays the same for the whole run.
    static util::AutostartLoginItems items;
    return items;
}

} // namespace

QVariantMap mainBundleInfoDictionary()
{
    QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (executable.isEmpty())
        executable = QStringLiteral(CORVALE_EXECUTABLE_NAME);
    return {
        { BundleNameKey, platform::ApplicationFolders::ApplicationName },
        { BundleExecutableKey, executable },
        { BundleShortVersionKey, QStringLiteral(CORVALE_SHORT_VERSION) },
        { BundleVersionKey, QStringLiteral(CORVALE_BUILD_VERSION) },
    };
}

QString applicationName(const QVariantMap& info)
{
    // A name of another type, such as a number, is not converted: it counts as missing and the
    // executable's name is used. With neither key present the result is empty.
    const QVariant name = info.value(BundleNameKey);
    if (name.typeId() == QMetaType::QString && !name.toString().isEmpty())
        return name.toString();
    return info.value(BundleExecutableKey).toString();
}

QString applicationName()
{
    return applicationName(mainBundleInfoDictionary());
}

QString applicationNameAndVersion(const QVariantMap& info)
{
    return platform::formatString("%@ %@(%@)", applicationName(info), info.value(BundleShortVersionKey).toString(),
                                  info.value(BundleVersionKey).toString());
}

QString applicationNameAndVersion()
{
    return applicationNameAndVersion(mainBundleInfoDictionary());
}

QString majorVersionString(const QVariantMap& info)
{
    const QStringList parts = info.value(BundleShortVersionKey).toString().split(QLatin1Char('.'));
    return parts.mid(0, 2).join(QLatin1Char('.'));
}

QString majorVersionString()
{
    return majorVersionString(mainBundleInfoDictionary());
}

QString applicationSupportFolder()
{
    return platform::ApplicationFolders::applicationSupport();
}

QString userDocumentsFolder()
{
    return platform::ApplicationFolders::documents() + QLatin1Char('/') + applicationName();
}

QString cacheFolder()
{
    const QString folder = platform::ApplicationFolders::caches();
    if (!QFileInfo::exists(folder))
        platform::FileManager::defaultManager().createDirectory(folder, true);
    return folder;
}

QString metadataCacheFolder()
{
    return cacheFolder() + QStringLiteral("/Metadata");
}

bool startsAtLoginHidden(bool* hidden, util::LoginItems* loginItems)
{
    if (hidden)
        *hidden = false;
    util::LoginItems& items = loginItems ? *loginItems : userLoginItems();
    QList<util::LoginItems::Entry> entries;
    // A list that cannot be read counts as not starting at login; setStartsAtLogin therefore lists
    // the items itself first, to tell a failure from an absent entry.
    if (items.list(&entries) != 0)
        return false;
    const QUrl url = applicationUrl();
    for (const util::LoginItems::Entry& entry : entries) {
        if (entry.url == url) {
            if (hidden)
                *hidden = entry.hidden;
            return true;
        }
    }
    return false;
}

bool setStartsAtLogin(bool startsAtLogin, bool hidden, util::LoginItems* loginItems)
{
    util::LoginItems& items = loginItems ? *loginItems : userLoginItems();
    QList<util::LoginItems::Entry> entries;
    if (const int status = items.list(&entries)) {
        util::logLine(platform::formatString("Unable to get existing login items: %ld", qint64(status)));
        return false;
    }
    bool currentlyHidden = false;
    const bool currentlyStarts = startsAtLoginHidden(&currentlyHidden, &items);
    // Asking for no start with hidden true does not match when no entry exists, since
    // currentlyHidden is false; the loop below then finds nothing and the call still returns true.
    if (currentlyStarts == startsAtLogin && currentlyHidden == hidden)
        return true;

    // Each index is taken from the list as it stands after the removals before it.
    const QUrl url = applicationUrl();
    // Caps the loop: two entries allow three passes, two that remove and a last one that finds
    // nothing and breaks. The cap also ends the loop if a removal reports success yet the entry
    // stays listed.
    const qsizetype before = entries.size();
    for (qsizetype pass = 0; pass <= before; ++pass) {
        if (const int status = items.list(&entries)) {
            util::logLine(platform::formatString("Unable to get existing login items: %ld", qint64(status)));
            return false;
        }
        qsizetype index = -1;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).url == url) {
                index = i;
                break;
            }
        }
        if (index < 0)
            break;
        if (const int status = items.removeAt(index)) {
            util::logLine(platform::formatString("Unable to remove existing login item: %ld", qint64(status)));
            return false;
        }
    }

    if (!startsAtLogin)
        return true;
    // The old entries are gone by now, so a failure here leaves the program without a login item.
    if (const int status = items.append(url, hidden)) {
        util::logLine(platform::formatString("Unable to add the new login items entry: %ld", qint64(status)));
        return false;
    }
    return true;
}

} // namespace HSExtensions
