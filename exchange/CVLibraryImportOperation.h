#pragma once

#include "model/CVLibraryOperation.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>

class CVItem;
class CVLibraryImportOperationDelegate;

// Creates the records of a library property list in the open library: groups, smart groups with their
// rule sets, rules and group settings, folders (parents first), labels, tag bundles, then items and notes
// with copies of their files. A record whose object already exists (by identifier) is skipped, so
// importing a library twice makes nothing the second time. Item files are copied only from inside the
// source library's folder (sourceFolder); an encrypted item stays encrypted, and a new item whose record
// asks for it is encrypted with the open library's password once the import is saved (one whose
// encryption fails is removed with its file, so no readable copy of it stays).
//
// The import works in its own context and saves once at its end; a failed or cancelled import saves
// nothing and removes the files and folders it made, so the library is as it was. The file-change watch
// is suspended while it runs. The steps go into the log "<name> Import.log" in the program's log folder.
class CVLibraryImportOperation : public CVLibraryOperation {
public:
    static inline const QString CVLibraryImportErrorDomain = QStringLiteral("LibraryImport");
    static constexpr qint64 CVLibraryImportRecordError = 10000;
    static constexpr qint64 CVLibraryImportExceptionError = 10001;
    static constexpr qint64 CVLibraryImportEncryptionError = 10002;
    static inline const QString CVRemoveFileOnCompletionKey = QStringLiteral("RemoveFileOnCompletion");
    static inline const QString CVEncryptItemOnImportKey = QStringLiteral("com.halvern.Corvale.EncryptItemOnImport");

    // sourceFolder: the folder item files may be read from (the other library's, or the folder of a
    // property list file); propertyListPath: the property list file imported, if any.
    static std::shared_ptr<CVLibraryImportOperation> libraryImportOperationWithName(const QString& name, const QVariantMap& libraryPropertyList,
                                                                                  CVLibraryImportOperationDelegate* delegate);

    const QString& name() const { return m_name; }
    void setLibraryPropertyList(const QVariantMap& list) { m_libraryPropertyList = list; }
    void setSourceFolder(const QString& folder) { m_sourceFolder = folder; }
    void setPropertyListPath(const QString& path) { m_propertyListPath = path; }
    // Not owned; it outlives the operation.
    void setDelegate(CVLibraryImportOperationDelegate* delegate) { m_delegate = delegate; }
    enum class Outcome { None, Ended, Cancelled, Failed };
    Outcome outcome() const { return m_outcome.load(); }
    bool hasBegun() const { return m_begun.load(); }

    QString operationClassName() const override;

protected:
    void main() override;

private:
    bool performImport(platform::Error* error);
    bool importRecordsForEntityName(const QString& entityName, platform::Error* error);
    bool importFolders(platform::Error* error);
    bool importFolder(const QVariantMap& record, const QVariantMap& folders, int depth, platform::Error* error);
    bool importItems(platform::Error* error);
    bool encryptItem(CVItem* item, const QString& identifier, platform::Error* error);
    bool encryptItems(platform::Error* error);
    void rememberMade(platform::ManagedObject* object);
    void undoFiles();
    void removeFileOnCompletion();

    void log(const QString& line);
    void tell(const std::function<void(CVLibraryImportOperationDelegate&)>& call);
    void reportError(const platform::Error& error);

    QString m_name;
    QVariantMap m_libraryPropertyList;
    QString m_sourceFolder;
    QString m_propertyListPath;
    CVLibraryImportOperationDelegate* m_delegate = nullptr;
    QFile m_logStream;
    QString m_encryptionPassword;
    std::atomic<Outcome> m_outcome{Outcome::None};
    std::atomic<bool> m_begun{false};
    bool m_suspended = false;
    // What the import made on disk, removed again when it does not end: item files, then folders.
    QStringList m_madeFiles;
    QStringList m_madeFolders;
    // The new items a record asked to be encrypted, encrypted once the import is saved.
    QList<CVItem*> m_toEncrypt;
};
