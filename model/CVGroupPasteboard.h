#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace platform {
class Error;
}

class CVGroup;
class CVImportGroup;
class CVItem;

// The pasteboard forms of groups, their links and the drop questions on a group, as plain data: the model
// links no window kit, so the caller (the source lists, the library window) moves these contents to and
// from the real pasteboard. A contents value names its types in the order they are declared, and holds
// the data written under them (a type declared without data, like "CVGroupLinkPboardType", has none).
//
// The forms: one group or several by object-ID URI, group links ("x-corvale-group://<store UUID>?<link
// identifier>"), the drop question for item links and dropped files, a fresh "Imports/<token>" folder for
// promised files whose names are cut to one sanitised component inside it, and web links taken from drops
// (http and https only).
class CVGroupPasteboard {
public:
    struct Contents {
        QStringList types;
        QVariantMap data;
        bool offers(const QString& type) const { return types.contains(type); }
    };

    static inline const QString CVGroupPboardType = QStringLiteral("CVGroupPboardType");
    static inline const QString CVGroupsPboardType = QStringLiteral("CVGroupsPboardType");
    static inline const QString CVGroupLinkPboardType = QStringLiteral("CVGroupLinkPboardType");
    static inline const QString CVItemLinkPboardType = QStringLiteral("CVItemLinkPboardType");
    static inline const QString CVWebURLsWithTitlesPboardType = QStringLiteral("WebURLsWithTitlesPboardType");
    static inline const QString FilesPromisePboardType = QStringLiteral("NSFilesPromisePboardType");
    static inline const QString FilenamesPboardType = QStringLiteral("NSFilenamesPboardType");
    static inline const QString URLPboardType = QStringLiteral("NSURLPboardType");
    static inline const QString StringPboardType = QStringLiteral("NSStringPboardType");
    static inline const QString PublicURLType = QStringLiteral("public.url");
    static inline const QString PublicURLNameType = QStringLiteral("public.url-name");
    // The folder file type a group promises to the file manager.
    static inline const QString FolderFileType = QStringLiteral("'FOLD'");

    // Drag operation masks.
    enum DragOperation { None = 0, Copy = 1, CopyLink = 3, Move = 16, CopyMove = 17, CopyLinkMove = 19 };

    // "x-corvale-group://<store UUID>?<link identifier>"; empty without an open store.
    static QUrl linkURL(const CVGroup* group);

    // One group: its object-ID URI under CVGroupPboardType, then the folder promise. The caller has
    // declared the types.
    static bool writeToPasteboard(const CVGroup* group, Contents& contents);
    // The group named under CVGroupPboardType in the open library; null for a string that names no
    // object of its store (one copied before the library was switched).
    static CVGroup* groupFromPasteboard(const Contents& contents);
    // A copied group link: the link and the group's name under the web, URL and string types.
    static Contents groupLink(const CVGroup* group);
    // Several groups: a tag bundle stands for its tags (a system bundle for itself); a single group that
    // is no tag bundle and no folder without its directory also promises a folder; tags add their names
    // as text.
    static Contents writeGroups(const QList<CVGroup*>& groups);
    static QList<CVGroup*> groupsFromPasteboard(const Contents& contents);

    // What a drop of contents (preferring types in order) onto a group may do: an item link is refused; of
    // dropped files, one inside the library folder (or holding it) is refused, a directory met first
    // answers copy and move, plain files copy, link and move. Other types answer none until their readers
    // exist.
    static int dragOperation(const Contents& contents, const QStringList& types);

    // A new folder for promised files inside the library's "Imports" folder, named after a fresh import
    // token; empty (logged) when it cannot be made.
    static QString makePromisedFilesFolder(QString* importToken = nullptr, platform::Error* error = nullptr);
    // The paths promised files of the drag source's names may take in folder: each name made one safe
    // file-name component and checked to stay inside the folder; a name that cannot is left out.
    static QStringList promisedFilePaths(const QStringList& names, const QString& folder);
    // Web links taken from drops: http and https only.
    static bool isAcceptableWebLink(const QUrl& url);

    // Posted at once with the import group of items made from a paste or drop as object.
    static inline const QString CVItemsImportedFromPasteboardNotification =
        QStringLiteral("CVItemsImportedFromPasteboardNotification");
    // The promised file type of mail messages: such a drop is read as pasteboard data instead.
    static inline const QString MailMessageFileType = QStringLiteral("'M822'");
    static bool isMailMessagePromise(const QStringList& promisedFileTypes)
    {
        return promisedFileTypes.contains(MailMessageFileType);
    }
    // A drop of promised files onto group: a fresh folder in "Imports", into which writePromisedFiles has
    // the drag source write them (it answers the names the source gives), and an import request for the
    // safe names handed to the import service. Answers the items made when the files were complete
    // already; none when the folder cannot be made or the files are still arriving.
    static QList<CVItem*> addFilePromise(CVGroup* group,
                                         const std::function<QStringList(const QString& folder)>& writePromisedFiles,
                                         bool showImportOptions);
    // A dropped web-archive or web-PDF link (http or https only) queued for download into group; answers
    // whether the download was taken.
    static bool addWebLinkDownload(CVGroup* group, const QUrl& url, int webLinkAction);
    // Items made from dropped or pasted bookmarks or data: added to the library group and to group, kept
    // in a new import group of dataType (0 counts as file, 1), which is announced at once. None for no
    // items.
    static CVImportGroup* addImportedItems(CVGroup* group, const QList<CVItem*>& items, int dataType);
    // What an import of items made from data is announced as: the kind they all are (notes, images,
    // bookmarks and so on), or files when they are of several kinds.
    static int importDataTypeForItems(const QList<CVItem*>& items);
};
