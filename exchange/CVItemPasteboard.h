#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class CVGroup;
class CVImportInfo;
class CVItem;

namespace platform {
class Pasteboard;
}

// Every pasteboard form of library items: items written as references, as file names and as an item
// link, and read back as the items they name; new items made from whatever data a pasteboard carries
// (images, web links as bookmarks, web content and text through the content plug-ins); and the import
// request a paste or drop of such data builds. Main thread: items are made and found in the main
// context of the open library.
//
// References are object-ID URIs; file names give notes as ".rtfd" copies in a fresh temporary folder; the
// item link is "x-corvale-item://<store UUID>?<link identifier>"; the drag image too. The import request a
// paste builds is importInfoFromPasteboard's.
class CVItemPasteboard {
public:
    static inline const QString CVItemsPboardType = QStringLiteral("CVItemsPboardType");
    static inline const QString CVItemLinkPboardType = QStringLiteral("CVItemLinkPboardType");
    static inline const QString CVDraggedNoteFilenamesPboardType = QStringLiteral("CVDraggedNoteFilenamesPboardType");
    static inline const QString WebArchivePboardType = QStringLiteral("Apple Web Archive pasteboard type");
    static inline const QString CVItemLinkScheme = QStringLiteral("x-corvale-item");
    // What a dragged web link becomes (0 bookmark, 1 web archive, 2 web page PDF), whether copied web
    // content stays a web page (0) or becomes text, and whether text becomes a note (1) or a document.
    static inline const QString DefaultWebLinkDragActionKey = QStringLiteral("DefaultWebLinkDragAction");
    static inline const QString DefaultWebTextImportTypeKey = QStringLiteral("DefaultWebTextImportType");
    static inline const QString DefaultTextImportTypeKey = QStringLiteral("DefaultTextImportType");

    // -- Reading.
    // The items named under CVItemsPboardType when it is the best of types the pasteboard holds; a
    // reference to no object of the open library (copied from another library) is skipped.
    static QList<CVItem*> itemsFromPasteboard(platform::Pasteboard& pasteboard, const QStringList& types);
    // New items made from the pasteboard's data for group (a folder takes the files, any other group
    // leaves them in their type folders): one image or text item, several bookmarks, or none. The items
    // are in the library group (and the folder); the caller adds them to other groups.
    static QList<CVItem*> itemsFromDataOnPasteboard(platform::Pasteboard& pasteboard, const QStringList& types,
                                                    CVGroup* group);
    // One bookmark item per web link (http or https) on the pasteboard, in order.
    static QList<CVItem*> bookmarkItemsFromPasteboard(platform::Pasteboard& pasteboard, CVGroup* group);
    // An image item from the image data on the pasteboard, commented with the page address it came from.
    static CVItem* imageItemFromPasteboard(platform::Pasteboard& pasteboard, CVGroup* group);
    // The request a paste or drop builds for group: dropped files (file names) are imported by
    // operationType; item references build nothing (they are items already); any other data becomes new
    // items whose request applies the options to them. Null when the pasteboard gives nothing.
    static std::shared_ptr<CVImportInfo> importInfoFromPasteboard(platform::Pasteboard& pasteboard,
                                                                  const QStringList& types, CVGroup* group,
                                                                  int operationType = 0);

    // -- A text made into the item a paste of it makes, in two halves, so a long text's file is made away
    //    from the main thread.
    struct PreparedFile {
        int itemType = 0;
        // The file's name (with extension) and the private temporary folder it was written in.
        QString name;
        QString folder;
        // Why no file was made, when none was.
        QString error;
    };
    // Main thread: the preparation of text's file by the plug-in a pasted string goes to (the text import
    // setting picks a document or a note), to be run once on any thread: it writes the file in a private
    // folder of its own in the program's temporary folder. Null when no plug-in takes text.
    static std::function<PreparedFile()> textFilePreparation(const QString& text);
    // Main thread: the prepared file moved into the folder for group and its type under a name unique
    // there, as the new item itemsFromDataOnPasteboard makes of the text; the temporary folder goes either
    // way. Null, with nothing left behind, when there is no library or the file cannot be moved.
    static CVItem* itemFromPreparedFile(const PreparedFile& file, CVGroup* group);
    // Removes what a preparation left (a file that was never placed).
    static void discardPreparedFile(const PreparedFile& file);

    // -- Writing: the caller has declared the types (but for the item link).
    static bool writeItems(const QList<CVItem*>& items, platform::Pasteboard& pasteboard);
    // The paths of the items' files; a note (not encrypted) goes as a copy with the "rtfd" extension in a
    // fresh folder of the program's temporary folder. Items whose file is missing are left out.
    static bool writeItemsFilenames(const QList<CVItem*>& items, platform::Pasteboard& pasteboard);
    // "x-corvale-item://<store UUID>?<link identifier>"; empty without an open store.
    static QUrl linkURL(const CVItem* item);
    // Declares and writes the link with the item's name in the web, URL and text forms; answers true.
    static bool writeLinkToPasteboard(const CVItem* item, platform::Pasteboard& pasteboard);

    // -- The drag image: the icons of the first three items stacked on a dark rounded plate beside the
    // title (the item's name, or "n items"), never wider than 400 points.
    static QSizeF dragImageSizeForItems(const QList<CVItem*>& items);
    // The image; offset's x becomes the point under the pointer (its y is kept).
    static QImage dragImageForItems(const QList<CVItem*>& items, QPointF& offset);
};
