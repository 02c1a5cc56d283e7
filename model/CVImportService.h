#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class CVGroup;
class CVItem;

// What drops on groups need of the import and download side: importing promised files once written into
// their folder under the library's "Imports" folder, and downloading a dropped web link as a web archive or
// a PDF. The import core puts its implementation in place at start-up (setShared); until then the stand-in
// logs each request and does nothing. Main thread.
class CVImportService {
public:
    enum WebLinkAction { Bookmark = 0, WebArchive = 1, WebPDF = 2 };

    struct PromisedFiles {
        CVGroup* targetGroup = nullptr;
        QString importToken;          // the folder's name inside the library's "Imports" folder
        QStringList expectedFilenames; // safe single names inside that folder
        bool showImportOptions = false;
    };

    virtual ~CVImportService() = default;

    // The service in place: the one set, or the stand-in.
    static CVImportService& shared();
    // Puts service in place (null puts the stand-in back). Not owned; keep it alive while it is set.
    static void setShared(CVImportService* service);

    // Imports the promised files into targetGroup; answers the items made when the files were already
    // complete, else none (they are imported once they have arrived).
    virtual QList<CVItem*> importPromisedFiles(const PromisedFiles& request) = 0;
    // Queues a download of url (http or https) for targetGroup, kept as action; answers whether it was
    // taken.
    virtual bool downloadWebLink(const QUrl& url, CVGroup* targetGroup, WebLinkAction action) = 0;
};
