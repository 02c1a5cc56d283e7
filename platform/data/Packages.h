#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Directories that count as one file: a directory whose extension (any case) is in this list. Every
// caller that asks "is this a package" asks here, so the list is one.
class Packages {
public:
    static const QStringList& extensions();
    static bool isPackageExtension(const QString& extension);
    // A directory (a symbolic link to one counts as well) with a package extension.
    static bool isPackage(const QString& path);
};

} // namespace platform
