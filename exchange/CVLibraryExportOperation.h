#pragma once

#include "platform/core/Operation.h"

#include <QFile>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class CVLibraryExportOperationDelegate;

namespace platform {
class Error;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
} // namespace platform

// Turns another library of the program into a library property list in memory: "LastLibraryLocation",
// "LibraryVersion" and under "Entities" every object of every entity that goes into property lists, by
// identifier. The other store is opened read-only on a stack of its own and nothing of it is written.
// Item records that name a file inside the library open in the program (as a copy of that library
// does) are made to name it in the exported library's folder, so the import reads it there. The steps go
// into the log "<name> Export.log" in the program's log folder.
class CVLibraryExportOperation : public platform::Operation {
public:
    static inline const QString CVLibraryExportErrorDomain = QStringLiteral("LibraryExport");
    static constexpr qint64 CVLibraryExportVersionError = 10000;
    static constexpr qint64 CVLibraryExportExceptionError = 10001;
    // Stores of this library version and earlier are refused.
    static constexpr qint64 LastRefusedLibraryVersion = 229;

    static inline const QString CVLastLibraryLocationKey = QStringLiteral("LastLibraryLocation");
    static inline const QString CVLibraryVersionKey = QStringLiteral("LibraryVersion");
    static inline const QString CVLibraryEntitiesKey = QStringLiteral("Entities");

    static std::shared_ptr<CVLibraryExportOperation> libraryExportOperationWithName(const QString& name, const QString& libraryPath,
                                                                                  CVLibraryExportOperationDelegate* delegate);
    ~CVLibraryExportOperation() override;

    const QString& name() const { return m_name; }
    const QString& libraryPath() const { return m_libraryPath; }
    // Not owned; it outlives the operation.
    void setDelegate(CVLibraryExportOperationDelegate* delegate) { m_delegate = delegate; }
    // The list gathered; read once the operation has finished.
    const QVariantMap& libraryPropertyList() const { return m_libraryPropertyList; }
    // Whether it ended with an exception (the sheet then ends without an import).
    bool raisedException() const { return m_raisedException; }

protected:
    void main() override;

private:
    bool checkVersion(platform::Error* error);
    bool openLibrary(platform::Error* error);
    bool exportEntities(platform::Error* error);
    void log(const QString& line);
    void tell(const std::function<void(CVLibraryExportOperationDelegate&)>& call);
    void reportError(const platform::Error& error);

    QString m_name;
    QString m_libraryPath;
    CVLibraryExportOperationDelegate* m_delegate = nullptr;
    QFile m_logStream;
    QVariantMap m_libraryPropertyList;
    std::shared_ptr<const platform::ManagedObjectModel> m_managedObjectModel;
    std::shared_ptr<platform::PersistentStoreCoordinator> m_persistentStoreCoordinator;
    std::unique_ptr<platform::ManagedObjectContext> m_managedObjectContext;
    bool m_raisedException = false;
};
