#pragma once

#include <QString>
#include <QVariantMap>

// The program's Info dictionary: its ":/Info.plist" resource when it has one (CFBundleName,
// CFBundleExecutable, CFBundleShortVersionString, CFBundleVersion, NSHumanReadableCopyright, ...), with a
// missing name, executable or short version taken from the application object.
namespace HVNBundleInfo {

QVariantMap mainInfoDictionary();

} // namespace HVNBundleInfo
