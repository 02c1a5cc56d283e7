#pragma once

#include <QList>
#include <QMap>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class CVAppController;
class CVImportInfo;
class CVItem;

// What the program does with links and files handed to it from outside (a later start, the desktop's
// link handlers, the session-bus services): item and group links open or select what they name, in
// the open library or, after asking, in the library they belong to; bookmarklet links make a new item
// from a web page; opened files open a library, open the items they belong to, or are imported into
// the open library's library group. Main thread.
//
// Links are taken apart with bound values only: the host and query of an item or group link reach
// the store as fetch values, never as query text, and a bookmarklet's address is taken only when it
// is an http or https address. A print import file is taken only from the print helper's spool
// folder (printSpoolFolderPath), and only names PDF files inside it.
//
// Opened files are sorted by sortOpenedFiles (a pure step the tests drive): a library store file switches and
// drops the rest, an item's own file, an item record (".cvitemdata", a property list naming the store UUID
// and object URI) or an encrypted item file of the open library opens the item, a missing file or a file
// inside the library folder that no item owns is left out with a log line, a folder holding the library folder
// is refused with an alert (the rule of CVImportPathCheck), and the rest is one import request
// into the library group (a folder makes a link request a copy). A print import file (".cvprintimport") is
// taken only when it is the one file opened, lies in "$XDG_RUNTIME_DIR/Corvale Print Spool" (this user's,
// 0700, no link) and names only regular PDF files inside it; its PDFs are imported as a move, the request
// file is removed at once, and anything else is refused with a log line. Requests go to the shelf's import
// view when "CVShelfShowOptionsForImports" is on.
class CVOpenRequests {
public:
    static inline const QString CVItemLinkScheme = QStringLiteral("x-corvale-item");
    static inline const QString CVGroupLinkScheme = QStringLiteral("x-corvale-group");
    static inline const QString CVActionLinkScheme = QStringLiteral("x-corvale");
    static inline const QString CVPrintImportFileType = QStringLiteral("cvprintimport");
    static inline const QString CVItemRecordFileType = QStringLiteral("cvitemdata");
    static inline const QString CVPrintImportFilenamesKey = QStringLiteral("filenames");
    // The print helper's spool folder under the user's runtime folder.
    static inline const QString CVPrintSpoolFolderName = QStringLiteral("Corvale Print Spool");
    // Keys of an item record file (a property list dictionary).
    static inline const QString CVItemRecordStoreUUIDKey = QStringLiteral("NSStoreUUID");
    static inline const QString CVItemRecordObjectURIKey = QStringLiteral("NSObjectURI");

    // The delegate the requests switch libraries through and whose library window they use. Set by
    // the delegate itself; null leaves library switches and windows out.
    static void setAppController(CVAppController* controller);
    static CVAppController* appController();

    // Dispatches a link by its scheme; other schemes are ignored.
    static void openLink(const QUrl& url);
    static void openItemLink(const QUrl& url);
    static void openGroupLink(const QUrl& url);
    static void openActionLink(const QUrl& url);
    // The key=value pairs of a bookmarklet link's query: each pair unescaped before its first "=" is
    // looked for; pairs with an empty key or value, or without "=", are skipped; a later key wins.
    static QMap<QString, QString> actionLinkParameters(const QUrl& url);

    // How opened paths are sorted.
    struct OpenedFiles {
        QStringList filesToImport;
        // The file import operation: 0 copy, 1 link, 2 move.
        int operationType = 0;
        QList<CVItem*> itemsToOpen;
        QStringList unopenableEncryptedFiles;
        QStringList otherLibraryFiles;
        // A library store file other than the open one: the handling switches to it and stops.
        QString libraryToOpen;
        // The paths came from a print import file of the helper.
        bool printImport = false;
        // Paths left out: missing, inside the library folder without being an item's file, a folder
        // holding the library folder, or a print import that was refused.
        QStringList refusedFiles;
        // The folders among them that hold the open library's folder: the user is told about each.
        QStringList foldersHoldingLibrary;
    };
    static OpenedFiles sortOpenedFiles(const QStringList& paths);
    // Opens or imports files handed to the program.
    static void importFilesDraggedOntoIcon(const QStringList& paths);

    // The helper's spool folder: "<runtime folder>/Corvale Print Spool".
    static QString printSpoolFolderPath();
    // The PDF files a print import file names, when the file and every name it holds pass the spool
    // folder rules (a private folder of this user, regular files inside it, PDF content); otherwise
    // nothing, with a log line.
    static std::optional<QStringList> printImportFilenames(const QString& printImportFile);

    // Performs an import request, or hands it to the shelf's import view when the user wants to see
    // the import options first ("CVShelfShowOptionsForImports").
    static void submitImport(const std::shared_ptr<CVImportInfo>& info);

private:
    static void openObjectLink(const QUrl& url, bool group);
};
