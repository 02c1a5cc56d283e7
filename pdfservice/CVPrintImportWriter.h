#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the print helper hands to the program: each printed PDF copied into the user's print spool folder,
// and one print import file there that lists the copies. The program takes print import files only from
// that folder, and only PDF files inside it, which it then imports as copies and removes; the printed
// files themselves stay where they are.
//
// The spool folder is "<runtime folder>/Corvale Print Spool" ($XDG_RUNTIME_DIR, as Qt reports it to the
// program too), made 0700 when missing and taken only when it is a real folder of this user that no one
// else may enter (a link or another user's folder is refused, so nothing is ever written into someone
// else's spool). Every file is written under a hidden temporary name (".<UUID>.partial") through the
// folder's own descriptor and linked to its final name only once complete, so a helper killed half-way
// leaves no file with a name the program takes. The print import file is a binary property list
// {"filenames": [paths of the copies, in the order given]} named "<new UUID>.cvprintimport".
//
// A printed file is taken only when its path is absolute text without control characters (a line break
// in a name would break every line-based record of it), it opens as a regular file this user can read,
// its content starts as a PDF does ("%PDF-"), and it does not lie in another user's spool folder.
class CVPrintImportWriter {
public:
    static inline const QString SpoolFolderName = QStringLiteral("Corvale Print Spool");
    static inline const QString PrintImportFileType = QStringLiteral("cvprintimport");
    static inline const QString FilenamesKey = QStringLiteral("filenames");
    // Tests only: set to "1", the helper stops itself (SIGSTOP) half-way through writing the print import
    // file, so a test can kill it there.
    static inline const char* StopWhileWritingVariable = "CORVALE_PDFSERVICE_STOP_WHILE_WRITING";

    // "<runtime folder>/Corvale Print Spool", or empty when there is no runtime folder.
    static QString spoolFolderPath();

    // Why a printed file is not taken (a sentence for the user), or nothing when it is.
    static std::optional<QString> refusalForPath(const QString& path);

    struct Result {
        // The print import file written, empty on failure.
        QString printImportFile;
        // The copies it lists.
        QStringList copies;
        // What went wrong, for the user; empty on success.
        QString errorDescription;
    };
    // Copies the files (each already taken by refusalForPath; checked again on the opened file) into the
    // spool folder and writes the print import file listing them. On failure nothing is left behind.
    static Result writePrintImport(const QStringList& paths);

    // Removes what a print import wrote (when the program could not be asked to open it).
    static void removePrintImport(const Result& result);
};
