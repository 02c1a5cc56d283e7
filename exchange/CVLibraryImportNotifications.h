#pragma once

#include <QString>

// The start and end of a library import (another library of the program, a library property list, a
// predecessor library), posted on the main thread with the operation as object and no user info. The end
// comes after a finished, a cancelled and a failed import alike.
namespace CVLibraryImportNotifications {
inline const QString CVLibraryImportOperationDidStartNotification = QStringLiteral("CVLibraryImportOperationDidStartNotification");
inline const QString CVLibraryImportOperationDidEndNotification = QStringLiteral("CVLibraryImportOperationDidEndNotification");
} // namespace CVLibraryImportNotifications
