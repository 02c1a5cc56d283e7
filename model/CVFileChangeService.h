#pragma once

#include <QSet>
#include <QString>

// What the model layer needs of the watcher of linked files: the directories outside the library folder
// that hold the files of linked items (a smart group's content search looks there too). The file-change
// manager takes this place when it exists (setShared); until then the stand-in answers no directory.
//
// A stand-in answers no directories until the file-change manager takes its place.
class CVFileChangeService {
public:
    virtual ~CVFileChangeService() = default;

    // The service in place: the one set, or the stand-in.
    static CVFileChangeService& shared();
    // Puts service in place (null puts the stand-in back). Not owned; keep it alive while it is set.
    static void setShared(CVFileChangeService* service);

    virtual QSet<QString> aliasFileDirectories() const = 0;

    // Bulk importers and the sync session hold the watch while they change many files and objects: every
    // suspension is ended by its own resume, also after a failure or a cancel. Main thread. The stand-in
    // watches nothing and ignores both.
    virtual void suspendFileChangeChecks() {}
    virtual void unsuspendFileChangeChecks() {}
};
