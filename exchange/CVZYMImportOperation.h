#pragma once

#include "model/CVLibraryOperation.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class CVItem;
class CVTag;
class CVZYMImportOperationDelegate;
class ZYMItem;
class ZYMLibrary;
class ZYMRuleValue;

namespace platform {
class ManagedObject;
}

// Brings a predecessor (ZYM) library into the open library: its categories become labels, its tag names
// tags, its items and deleted items new items with copies of their files (in their type folders and the
// trash folder), its plain groups item groups and its smart groups smart groups with their rules. Every
// run makes everything anew; nothing is matched by identifier.
//
// The import works in its own context and saves it once, at its end; the main context sees the result
// through refreshLibrary. A cancelled or failed import saves nothing and removes the files it copied, so
// the open library is as it was; its delegate hears why. The predecessor folder is read only: an item is
// read only under its type folder by a name that is one plain component, and only from inside the
// predecessor folder (links leading out of it are not followed). The file-change watch is suspended
// while the import runs. The steps go into the log "ZYM Import.log" in the program's log folder.
class CVZYMImportOperation : public CVLibraryOperation {
public:
    static inline const QString CVZYMImportDomain = QStringLiteral("ZYM Import");
    static constexpr qint64 CVZYMLibraryOpenError = 10001;
    static constexpr qint64 CVZYMLibraryVersionError = 10002;
    static constexpr qint64 CVZYMLibraryExceptionError = 10003;
    static inline const QString CVZYMImportLogName = QStringLiteral("ZYM Import");

    static std::shared_ptr<CVZYMImportOperation> importOperationWithLibraryFilename(const QString& libraryFilename,
                                                                                 CVZYMImportOperationDelegate* delegate);

    const QString& libraryFilename() const { return m_libraryFilename; }
    void setLibraryFilename(const QString& path) { m_libraryFilename = path; }
    // Not owned; it outlives the operation.
    CVZYMImportOperationDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVZYMImportOperationDelegate* delegate) { m_delegate = delegate; }
    // The predecessor library folder, known once the items are imported.
    const QString& libraryFolder() const { return m_libraryFolder; }
    // How the import ended, once it has.
    enum class Outcome { None, Ended, Cancelled, Failed };
    Outcome outcome() const { return m_outcome.load(); }
    // Whether main() has begun: from then on the operation reports its end, cancelled or not.
    bool hasBegun() const { return m_begun.load(); }

    QString operationClassName() const override;

protected:
    void main() override;

private:
    enum class StepResult { Done, Cancelled, Failed };

    StepResult performImport(platform::Error* error);
    bool importLabels(ZYMLibrary* library);
    bool importTags(ZYMLibrary* library);
    bool importItems(ZYMLibrary* library);
    bool importDeletedItems(ZYMLibrary* library);
    bool importGroups(ZYMLibrary* library, QList<platform::ManagedObject*>* groups);
    bool importSmartGroups(ZYMLibrary* library, QList<platform::ManagedObject*>* groups);
    CVItem* createItemFromZYMItem(ZYMItem* zymItem, const QString& folder, platform::Error* error);
    CVItem* createNoteItemFromZYMItem(ZYMItem* zymItem, const QString& folder, platform::Error* error);
    void addAttributesFromZYMItem(ZYMItem* zymItem, CVItem* item);
    platform::ManagedObject* savedRuleValueFromZYMRuleValue(ZYMRuleValue* rule);
    CVTag* tagNamed(const QString& name);
    // Whether path lies inside the predecessor folder, its links resolved.
    bool isInsideLibraryFolder(const QString& path) const;
    bool copyIntoLibrary(const QString& source, const QString& destination, platform::Error* error);
    void undoCopies();

    void log(const QString& line);
    void tell(const std::function<void(CVZYMImportOperationDelegate&)>& call);
    void reportStart();
    void reportError(const platform::Error& error);
    void reportCancellation();
    void reportEnd();
    void finishOnMainThread();

    QString m_libraryFilename;
    QString m_libraryFolder;
    QFile m_logStream;
    CVZYMImportOperationDelegate* m_delegate = nullptr;
    std::atomic<Outcome> m_outcome{Outcome::None};
    std::atomic<bool> m_begun{false};
    bool m_suspended = false;
    // What the import made on disk, removed again when it does not end.
    QStringList m_copiedFiles;
    // The tags made by this import, by name, so that the items reuse them.
    QHash<QString, CVTag*> m_tags;
};
