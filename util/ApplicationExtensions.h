#pragma once

#include <QString>
#include <QVariantMap>

namespace util {
class LoginItems;
}

// The application's name and version strings, its per-user folders and its login item. The name and
// version come from the program's information dictionary; each text has a form that takes the
// dictionary, so other dictionaries can be asked the same way.
namespace HSExtensions {

inline const QString BundleNameKey = QStringLiteral("CFBundleName");
inline const QString BundleExecutableKey = QStringLiteral("CFBundleExecutable");
inline const QString BundleShortVersionKey = QStringLiteral("CFBundleShortVersionString");
inline const QString BundleVersionKey = QStringLiteral("CFBundleVersion");

// The program's own information: its name, its executable's file name, its version ("2.4.5") and its
// build number, as the build gives them.
QVariantMap mainBundleInfoDictionary();

// The bundle name when it is a non-empty string, else the executable's name.
QString applicationName();
QString applicationName(const QVariantMap& info);
// "Corvale 2.4.5(2450)": name, short version and build, no space before the parenthesis.
QString applicationNameAndVersion();
QString applicationNameAndVersion(const QVariantMap& info);
// The first two "."-separated parts of the short version ("2.2.4" gives "2.2"; "3" gives "3").
QString majorVersionString();
QString majorVersionString(const QVariantMap& info);

// The program's data folder; not created here.
QString applicationSupportFolder();
// The program's folder inside the user's documents folder; not created here.
QString userDocumentsFolder();
// The program's cache folder, created with its parents when nothing is there yet.
QString cacheFolder();
// The "Metadata" folder in the cache folder (only its parent is created).
QString metadataCacheFolder();

// Whether the user's login items hold an entry for this program (the program at its own path, not a
// copy elsewhere); *hidden receives the first such entry's hidden flag, or false. loginItems null means
// the user's autostart entries.
bool startsAtLoginHidden(bool* hidden = nullptr, util::LoginItems* loginItems = nullptr);
// Makes the login items match: every entry of this program goes, and when startsAtLogin one is appended
// with the hidden flag. Nothing changes when they match already. False after a logged failure.
bool setStartsAtLogin(bool startsAtLogin, bool hidden, util::LoginItems* loginItems = nullptr);

} // namespace HSExtensions
