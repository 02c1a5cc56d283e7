#pragma once

#include "platform/core/Error.h"
#include "platform/store/ManagedObjectID.h"

#include <QList>
#include <QString>

#include <memory>

class CVCopyFile;
class CVCopyFolder;
class CVFileCopyJob;

// What a copy job tells the object following it (its activity row). Every callback is optional (the
// defaults do nothing) and arrives on the main thread while the job waits for it to return.
class CVFileCopyJobDelegate {
public:
    virtual ~CVFileCopyJobDelegate() = default;

    virtual void fileCopyJobWillStart(CVFileCopyJob*) {}
    virtual void fileCopyJobDidFindConflicts(CVFileCopyJob*, const QList<std::shared_ptr<CVCopyFile>>&) {}
    virtual void fileCopyJobDidStart(CVFileCopyJob*) {}
    virtual void fileCopyJobDidStartCopyingFile(CVFileCopyJob*, const QString&) {}
    virtual void fileCopyJobDidFinishCopyingFile(CVFileCopyJob*, const QString&) {}
    virtual void fileCopyJobDidUpdateProgress(CVFileCopyJob*) {}
    virtual void fileCopyJobDidEncounterErrorCopyingFile(CVFileCopyJob*, const platform::Error&,
                                                         const std::shared_ptr<CVCopyFile>&) {}
    virtual void fileCopyJobDidEncounterError(CVFileCopyJob*, const platform::Error&) {}
    virtual void fileImportJobWillReplaceFile(CVFileCopyJob*, const std::shared_ptr<CVCopyFile>&) {}
    virtual void fileImportJobWillReplaceFolder(CVFileCopyJob*, const std::shared_ptr<CVCopyFolder>&) {}
    virtual void fileImportJobDidImportFolderWithID(CVFileCopyJob*, const platform::ManagedObjectID&) {}
    virtual void fileImportJobDidStartRemovingOriginalFiles(CVFileCopyJob*) {}
    virtual void fileImportJobDidFinishRemovingOriginalFiles(CVFileCopyJob*) {}
    // The job was cancelled and is taking back what it had begun (its placeholders) before it ends.
    virtual void fileCopyJobWillCancel(CVFileCopyJob*) {}
    virtual void fileCopyJobDidCancel(CVFileCopyJob*) {}
    virtual void fileCopyJobDidEnd(CVFileCopyJob*) {}
};
