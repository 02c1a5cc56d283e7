/*
 * Reads the Info.plist resource as a map and fills gaps in three entries from QCoreApplication.
 */
#include "framework/HVNBundleInfo.h"

#include "platform/core/PropertyList.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace HVNBundleInfo {

QVariantMap mainInfoDictionary()
{
    QVariantMap info = platform::PropertyList::fromFile(QStringLiteral(":/Info.plist")).toMap();
    // A key that is present but empty counts as missing; an empty application value is not
    // inserted, so the key stays as it was.
    const auto fill = [&info](const QString& key, const QString& value) {
        if (info.value(key).toString().isEmpty() && !value.isEmpty())
            info.insert(key, value);
    };
    fill(QStringLiteral("CFBundleName"), QCoreApplication::applicationName());
    fill(QStringLiteral("CFBundleExecutable"), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    fill(QStringLiteral("CFBundleShortVersionString"), QCoreApplication::applicationVersion());
    return info;
}

} // namespace HVNBundleInfo
