#pragma once

#include "exchange/CVCopyFile.h"

// A directory a copy job brings with its contents: the tree of its subfolders and files, built at
// once when the node is made (hidden entries skipped, packages as single files).
//
// The walk never follows a symbolic link: a link to a folder is not descended, and a link to a file
// is taken as the file it names only when that file lies inside the walked tree (its top folder, links
// resolved); anything else a link leads to, pipes, sockets and devices (never opened), files that
// cannot be read and names that are not valid text are left out and listed with the reason
// (leftOutEntries). Each entry keeps the identity it was seen with, so a move removes only that.
//
// A node knows its destination in a folder or a type folder (sanitised, unique unless replacing), and
// detectImportConflicts gives the top-level nodes the six CVFileCopyConflictType codes. A node looks its item
// type and display name up once (the type may read the file's contents). A copy is written under a hidden
// name (".<uuid>.<name>.partial") beside its destination and renamed with RENAME_NOREPLACE when complete, so
// a crash or cancel never leaves a partial file under an item's name.
class CVCopyFolder : public CVCopyFile {
public:
    static std::shared_ptr<CVCopyFolder> folderWithFilename(const QString& filename,
                                                            CVCopyFolder* parentFolder = nullptr);
    // An empty folder node; populate() builds its tree.
    CVCopyFolder(const QString& filename, CVCopyFolder* parentFolder);

    bool isFolder() const override { return true; }

    const QList<std::shared_ptr<CVCopyFolder>>& folders() const { return m_folders; }
    const QList<std::shared_ptr<CVCopyFile>>& files() const { return m_files; }
    void addFile(const std::shared_ptr<CVCopyFile>& file);
    void removeFile(const std::shared_ptr<CVCopyFile>& file);
    void addFolder(const std::shared_ptr<CVCopyFolder>& folder);
    void removeFolder(const std::shared_ptr<CVCopyFolder>& folder);

    // Enumerates the directory one level deep and builds the subfolders' trees in turn.
    void populateFilesAndFolders();

    // An entry the walk left out, by its path, with the reason for the user.
    struct LeftOutEntry {
        QString path;
        QString reason;
    };
    // Those of this folder and of every subfolder, in walk order.
    QList<LeftOutEntry> leftOutEntries() const;
    // Forgets them (once they were reported).
    void clearLeftOutEntries();
    // The top folder of the walk with its links resolved: what links must lead into to be taken.
    QString walkRoot() const;

    std::optional<quint64> size() const override;
    // The file nodes, and for each subfolder one plus its own count.
    int itemCount() const;

    // A folder is made by the import job, never copied as a whole into the library.
    bool copyToGroup(CVGroup* destination, platform::Error* error = nullptr) override;
    // Creates the folder's directory outside the library; the job copies the contents node by node.
    bool copyToPath(const QString& directory, platform::Error* error = nullptr) override;
    // Deletes the placeholders of its files, then of each subfolder, when a folder was made for it.
    void removePlaceholderItems(platform::ManagedObjectContext* context) override;

private:
    void leaveOut(const QString& path, const QString& reason);

    QList<std::shared_ptr<CVCopyFolder>> m_folders;
    QList<LeftOutEntry> m_leftOut;
    mutable QString m_walkRoot;
    QList<std::shared_ptr<CVCopyFile>> m_files;
};
