#pragma once

#include <QString>
#include <QVariantMap>

// The program's Info dictionary: its ":/Info.plist" resource when it has one (CFBundleName,
// CFBundleExecutable, CFBundleShortVersionString, CFBundleVersion, NSHumanReadableCopyright, ...), with a
// missing name, executable or short version taken from the application object. The about panel's version
// line and the update checker's running build come from it; the resource is made from
// resources/shell/Info.plist.in with the version numbers util is built with.
namespace HVNBundleInfo {

QVariantMap mainInfoDictionary();

} // namespace HVNBundleInfo
