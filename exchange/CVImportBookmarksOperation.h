#pragma once

#include "exchange/CVBookmarkFileReader.h"
#include "model/CVLibraryOperation.h"

#include <QString>

#include <atomic>

class CVFolder;
class CVImportBookmarksOperationDelegate;

// Brings an HTML bookmarks file into the library: a folder for every folder of the file and a bookmark
// item for every web link, under a folder made for the import. The operation's thread reads the file
// and writes the bookmark files; folders and items are made on the main thread in the main context,
// the operation waiting for each, so only object IDs cross between the two. What was made before a
// failure or a cancel stays.
//
// The import folder is "Imported Bookmarks" (made unique) at once; each bookmark item goes in its folder, the
// library group and the bookmarks group, with tags and description. CVImportBookmarkPanel (shared) is its
// sheet.
class CVImportBookmarksOperation : public CVLibraryOperation {
public:
    static inline const QString CVImportBookmarksErrorDomain = CVBookmarkFileReader::CVImportBookmarksErrorDomain;
    static constexpr qint64 CVImportBookmarksExceptionError = 10001;
    static constexpr qint64 CVImportBookmarksFolderNotFoundError = 10002;
    static constexpr qint64 CVImportBookmarksCannotSaveError = 10003;

    // Main thread: makes the receiving folder, "Imported Bookmarks" made unique in parent (the root
    // folder when none), at once.
    static std::shared_ptr<CVImportBookmarksOperation> importBookmarksOperationForFile(const QString& path, CVFolder* parent);

    const QString& bookmarksFilePath() const { return m_bookmarksFilePath; }
    const QString& bookmarksFolderPath() const { return m_bookmarksFolderPath; }
    const platform::ManagedObjectID& bookmarksFolderID() const { return m_bookmarksFolderID; }
    quint64 bookmarksCount() const { return m_bookmarksCount.load(); }
    quint64 skippedLinksCount() const { return m_skippedLinksCount.load(); }
    // The delegate is not owned; it outlives the operation.
    void setDelegate(CVImportBookmarksOperationDelegate* delegate) { m_delegate = delegate; }

    QString operationClassName() const override;

protected:
    void main() override;

private:
    bool performImport(platform::Error* error);
    bool importFolder(const CVBookmarkFileReader::Entry& entry, const platform::ManagedObjectID& parentID, platform::Error* error);
    bool importBookmark(const CVBookmarkFileReader::Entry& entry, const QString& directory,
                        const platform::ManagedObjectID& folderID, platform::Error* error);
    void tell(const std::function<void(CVImportBookmarksOperationDelegate&)>& call);

    QString m_bookmarksFilePath;
    QString m_bookmarksFolderPath;
    platform::ManagedObjectID m_bookmarksFolderID;
    std::atomic<quint64> m_bookmarksCount{0};
    std::atomic<quint64> m_skippedLinksCount{0};
    CVImportBookmarksOperationDelegate* m_delegate = nullptr;
};
