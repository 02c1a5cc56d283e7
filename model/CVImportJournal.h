#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class CVLibraryManager;

// The journal of an import that is running: what it copies, links or moves, from where to where, so that
// an import cut short (the program killed, the machine gone down) is finished or undone when the library
// opens next. One file per running import in the library's "Support/Import Journals", named by a fresh
// UUID with the extension "journal"; the import removes it once its last save is done.
//
// The file is a header line, made whole under a temporary name and renamed into place, and then one line
// per file, appended before the file's placeholder is made and its copy begins (a line cut short by a kill
// is no line: its copy never began). The store is what tells done from not done: a file whose item is saved (and is no
// placeholder) is imported. A move deletes an original only after the save that holds its copy's item.
//
// Replay, at the next open (recoverInterruptedImports, before the load's save, then finishRecovery after
// it): a copied or linked file without its item gets one (in its folder, its destination group for a
// top-level file, with the request's tags, comments, label and rating), a placeholder of a file that never
// arrived goes; a moved file whose item is saved loses its original, when the original is still the file
// that was copied (size and modification time) and the copy replaced no file (else the original stays, as the
// item's file may still be the one it was to replace); a moved file whose item is not saved goes back: the library
// copy is removed when the original is still there, else it is moved back to the original's place; the
// folders a move emptied are removed. Hidden partial copies beside the journalled files go. One log line per
// journal says what was done.
class CVImportJournal {
public:
    static inline const QString CVImportJournalsFolderName = QStringLiteral("Import Journals");
    static inline const QString CVImportJournalExtension = QStringLiteral("journal");

    // What the import brings to the library as a whole.
    struct Header {
        int operationType = 0; // 0 copy, 1 link, 2 move
        // The group or folder the import goes to (an object-ID URI), and what the request adds to each item.
        QString destinationURI;
        QStringList tagNames;
        QString comments;
        QString labelURI;
        double rating = 0.0;
    };
    // One file: its source, its place in the library (relative to the library folder), the type and
    // display name its item gets, whether it was given itself (then its item joins the destination group),
    // and the source's size and modification time (ms since the epoch) when it was journalled.
    struct Entry {
        QString source;
        QString destination;
        int itemType = 0;
        QString displayName;
        bool topLevel = false;
        // It takes the place of a file already in the library (the user's "Replace").
        bool replacing = false;
        qint64 size = -1;
        qint64 modified = -1;
    };

    // Starts a journal in the library folder's journals folder; null (logged) when it cannot be written.
    static std::unique_ptr<CVImportJournal> begin(const QString& libraryFolder, const QString& journalsFolder,
                                                  const Header& header);
    ~CVImportJournal();
    CVImportJournal(const CVImportJournal&) = delete;
    CVImportJournal& operator=(const CVImportJournal&) = delete;

    const QString& path() const { return m_path; }
    // Appends the files before any of them is copied (and before their placeholders are made), in one
    // write; false (with errno's error text in *reason) when the lines could not be written whole.
    bool recordFiles(const QList<Entry>& entries, QString* reason = nullptr);
    bool recordFile(const Entry& entry, QString* reason = nullptr) { return recordFiles({entry}, reason); }
    // A source folder of a move, removed at replay once the move has emptied it.
    bool recordFolder(const QString& sourceFolder, QString* reason = nullptr);
    // The import's last save is done: the journal goes.
    void finish();

    // What a journal file holds; false when it has no whole header.
    static bool read(const QString& path, const QString& libraryFolder, Header* header, QList<Entry>* entries,
                     QStringList* folders);

    // The replay at open, in the manager's main context (main thread), after the root object is there and
    // before the load's save; answers what is left for after the save.
    struct Recovery {
        struct Removal {
            QString original;
            QString copy;
            qint64 size = -1;
            qint64 modified = -1;
        };
        QList<Removal> originals;
        QStringList folders;
        QStringList journals;
        bool isEmpty() const { return journals.isEmpty(); }
    };
    static Recovery recoverInterruptedImports(CVLibraryManager& manager);
    // After the save that holds the recovered items: removes the originals of the moves and the journals.
    static void finishRecovery(const Recovery& recovery);

private:
    CVImportJournal(QString path, int descriptor);
    bool append(const QByteArray& line, QString* reason);

    QString m_path;
    QString m_libraryFolder;
    int m_descriptor = -1;
};
