#pragma once

#include "exchange/CVCopyFile.h"

// A directory a copy job brings with its contents: the tree of its subfolders and files, built at
// once when the node is made (hidden entries skipped, packages as single files).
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
    QList<std::shared_ptr<CVCopyFolder>> m_folders;
    QList<std::shared_ptr<CVCopyFile>> m_files;
};
