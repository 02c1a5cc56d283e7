#pragma once

#include "exchange/CVFileCopyJob.h"

#include <QList>
#include <QString>

class CVCopyFolder;
class CVItem;

// Copies library items out of the library: either the files of a list of items, flat, into a folder,
// or a group's contents into a folder tree (a folder group's directory as found on disk, any other
// group's item files). The job takes the paths of its sources on the main thread when it is made and
// never touches the caller's objects afterwards.
//
// A name clash met by an item export stops the job for the user's answers (isResolvingConflicts); its
// copy() runs with them. A file that cannot be copied is reported (the entry-failed event) and stops the
// job without an end event, so a copy can go on after it: entries already copied or failed are never
// tried again. A group's contents always land in destinationPath itself, which the job creates when it
// is missing; inside it names are made unique, so nothing already there is replaced.
//
// Notes arrive as ".rtfd". Unsaved changes of the window count, since the paths are taken when the job is
// made. numberOfFilesExported counts only what arrived (the "Export Complete" notice uses it). The groups
// list's drag-out and the window's Export command use it.
class CVFileExportJob : public CVFileCopyJob {
public:
    // Main thread: a job for items or for a group of the main context.
    static std::shared_ptr<CVFileExportJob> exportJobForItems(const QList<CVItem*>& items, const QString& path);
    static std::shared_ptr<CVFileExportJob> exportJobForGroup(CVGroup* group, const QString& path);

    // Main thread: keep the given objects (as originals) and the paths of their files.
    void setItems(const QList<CVItem*>& items);
    void setGroup(CVGroup* group);
    const QList<CVItem*>& originalItems() const { return m_originalItems; }
    CVGroup* originalGroup() const { return m_originalGroup; }
    CVGroup* targetGroup() const override { return m_originalGroup; }

    const QString& destinationPath() const { return m_destinationPath; }
    void setDestinationPath(const QString& path) { m_destinationPath = path; }

    // The top-level entries, once built; a copy of the job carries the same entries and their marks.
    const QList<std::shared_ptr<CVCopyFile>>& filesToExport() const { return m_filesToExport; }
    // The files (and folders) that reached the destination, over this job and the ones it was copied
    // from; numberOfFilesCopied also counts the entries that failed.
    quint64 numberOfFilesExported() const { return m_numberOfFilesExported.load(); }

    void resolveConflict(const std::shared_ptr<CVCopyFile>& node) override;
    void removeConflict(const std::shared_ptr<CVCopyFile>& node) override;
    std::shared_ptr<CVFileCopyJob> copy() const override;
    QString operationClassName() const override;

protected:
    void main() override;

private:
    void buildEntries();
    bool checkForConflicts();
    void exportItems();
    void exportGroup();
    // One file entry into target, under its own name or, in a group export, one free in target.
    bool copyFile(const std::shared_ptr<CVCopyFile>& node, const QString& target);
    bool copyFolder(const std::shared_ptr<CVCopyFolder>& node, const QString& target, bool topLevel);
    void reportFailure(const std::shared_ptr<CVCopyFile>& node, const platform::Error& error);
    void announceCopied(const QString& destination);
    void finish();

    // The sources, read on the main thread when the job is made: the window's objects as the user
    // sees them, saved or not (a job's own context would only see the store).
    QList<QString> m_itemPaths;
    bool m_hasGroup = false;
    QString m_groupDirectory;
    QList<QString> m_groupItemPaths;
    QList<CVItem*> m_originalItems;
    CVGroup* m_originalGroup = nullptr;
    QString m_destinationPath;
    QList<std::shared_ptr<CVCopyFile>> m_filesToExport;
    std::atomic<quint64> m_numberOfFilesExported{0};
};
