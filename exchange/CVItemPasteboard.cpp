/*
 * Turns pasteboard contents into library items and library items back into pasteboard contents.
 * importInfoFromPasteboard serves a paste or drop: it picks the best type, passes file names on as
 * paths and sends other data through itemsFromDataOnPasteboard, which tries a picture, then web
 * links, then web content or text. Files written by plug-ins go through makeItem, which settles
 * directory and name, runs a callback to write the file and only then creates the item. Text can
 * also go in two steps joined by a PreparedFile, whose temporary folder must be placed or
 * discarded. The open library, plug-ins and settings are shared objects asked for at each call.
 */
#include "exchange/CVItemPasteboard.h"

#include "content/core/CVPlugIn.h"
#include "content/core/CVPlugInManager.h"
#include "exchange/CVImportInfo.h"
#include "model/CVFolder.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "util/CVLinkParts.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QUuid>

#include <cmath>
#include <functional>

namespace {

// Looked up with pluginWithIdentifier. The text plug-in found this way is then compared by pointer
// with the one a pasteboard type leads to, which is how plain text is told from other content.
const QString TextPlugInIdentifier = QStringLiteral("com.halvern.CVTextPlugIn");
const QString HtmlPlugInIdentifier = QStringLiteral("com.halvern.CVHTMLPlugIn");
const QString WebArchivePlugInIdentifier = QStringLiteral("com.halvern.CVWebArchivePlugIn");

// Callers compare the result with one value, so an unexpected number falls into the other branch:
// 2 under DefaultWebTextImportTypeKey counts as text, 2 under DefaultTextImportTypeKey as a
// document.
int setting(const QString& key)
{
    return int(platform::UserDefaults::standardUserDefaults().integerForKey(key));
}

// The directory new files for group go to: the folder's own, else the type folder of itemType.
QString directoryFor(CVGroup* group, int itemType)
{
    // The cast of a null group gives null, so having no group also leads to the type folder.
    if (auto* folder = dynamic_cast<CVFolder*>(group))
        return folder->absoluteFilename();
    return CVLibraryManager::sharedManager().libraryFolderPathForType(itemType);
}

// The page address the pasteboard's data came from: its web archive's main resource, else its URL.
QString sourceAddress(platform::Pasteboard& pasteboard)
{
    // A missing or differently shaped level gives an empty map, so the chain ends in an empty
    // string and the pasteboard's URL is used instead.
    const QString archived = pasteboard.propertyListForType(CVItemPasteboard::WebArchivePboardType)
                                 .toMap()
                                 .value(QStringLiteral("WebMainResource"))
                                 .toMap()
                                 .value(QStringLiteral("WebResourceURL"))
                                 .toString();
    if (!archived.isEmpty())
        return archived;
    const QUrl url = pasteboard.url();
    return url.isValid() ? url.toString() : QString();
}

// Lets itemsFromDataOnPasteboard treat a picture that comes along with rich text as a picture
// after all.
bool holdsWebPageURL(platform::Pasteboard& pasteboard)
{
    return CVGroupPasteboard::isAcceptableWebLink(pasteboard.url());
}

// Writes a new file named after name (made safe and unique in the directory for group and itemType)
// with write, and makes its item: extension hidden, in the folder when group is one, and in the library
// group. Null, with no file left, when the file cannot be written.
CVItem* makeItem(int itemType, const QString& name, CVGroup* group, const std::function<bool(const QString&)>& write)
{
    // The library, directory and name are checked before write runs, so no file is made when there
    // is no open library to take the item.
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    CVLibrary* library = manager.library();
    const QString directory = directoryFor(group, itemType);
    // fileName() drops any directory part before the name is sanitized: a suggested "a/b/c.txt" is
    // reduced to "c.txt".
    QString safe = HSExtensions::stringSanitizedForFileName(QFileInfo(name).fileName());
    if (!context || !library || directory.isEmpty() || safe.isEmpty())
        return nullptr;
    const QString unique = HSExtensions::makeFilenameUniqueInDirectory(safe, directory);
    const QString path = QDir(directory).filePath(unique);
    // write runs only when the path lies inside the directory. A write that fails midway can leave
    // part of a file, hence the removal.
    if (!HSExtensions::isPathInsideFolder(path, directory) || !write(path)) {
        platform::FileManager::defaultManager().removeItem(path);
        return nullptr;
    }
    HSExtensions::setExtensionHidden(true, path);
    // The item is created after its file is in place and gets the bare file name, not the full
    // path.
    CVItem* item = CVItem::itemWithItemType(itemType, unique, context);
    if (!item)
        return nullptr;
    // Membership in a folder is recorded on both sides, in the item and in the folder's own list.
    if (auto* folder = dynamic_cast<CVFolder*>(group)) {
        item->setFolder(folder);
        folder->addItems({item});
    }
    library->libraryGroup()->addItems({item});
    return item;
}

// Lets plugIn write the pasteboard's data of type as a new item of the plug-in's type.
CVItem* plugInItem(CVPlugIn* plugIn, const QString& type, platform::Pasteboard& pasteboard, CVGroup* group,
                   int itemType)
{
    // A null plug-in is accepted, so callers can pass on the result of a manager lookup unchecked.
    if (!plugIn || type.isEmpty())
        return nullptr;
    const QString name = plugIn->suggestedNameForDataOfType(type, pasteboard);
    if (name.isEmpty())
        return nullptr;
    // The callback captures by reference, which holds because makeItem runs it before returning
    // and does not keep it.
    return makeItem(itemType, name, group,
                    [&](const QString& path) { return plugIn->writeDataOfType(type, pasteboard, path); });
}

// Each further icon is shifted by DragIconStep to the right and down, so three icons make a stack
// of 32 + 2 * 4 = 40 points.
constexpr qsizetype MaximumDragIcons = 3;
constexpr double DragIconSize = 32.0;
constexpr double DragIconStep = 4.0;
constexpr double MaximumDragImageWidth = 400.0;

// Only a list of exactly one item shows a name; an empty list gets the counted title too, with 0.
QString dragTitle(const QList<CVItem*>& items)
{
    if (items.size() == 1)
        return items.first()->name();
    return platform::formatString(platform::localizedString(QStringLiteral("%lu items")), quint64(items.size()));
}

// Measuring in dragImageSizeForItems and drawing in dragImageForItems share this font; with two
// different fonts the title would no longer fit its rectangle.
QFont dragFont()
{
    return platform::TextAttributes::systemFont(12.0);
}

} // namespace

// One item gives a stack of 32, so a height of 34 and a width of the title plus 43; three items
// give a height of 42 and the title plus 51. The qMax keeps an empty list at the size of one icon.
QSizeF CVItemPasteboard::dragImageSizeForItems(const QList<CVItem*>& items)
{
    const qsizetype shown = qMin(items.size(), MaximumDragIcons);
    const double stack = DragIconSize + DragIconStep * double(qMax<qsizetype>(shown - 1, 0));
    const double titleWidth = QFontMetricsF(dragFont()).horizontalAdvance(dragTitle(items));
    return QSizeF(qMin(MaximumDragImageWidth, stack + 8.0 + titleWidth + 3.0), stack + 2.0);
}

QImage CVItemPasteboard::dragImageForItems(const QList<CVItem*>& items, QPointF& offset)
{
    const QSizeF size = dragImageSizeForItems(items);
    // toSize() rounds to whole pixels, while the plate and the title are laid out with the
    // unrounded size.
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the corners outside the rounded plate are not painted
    // over later.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(QPointF(0, 0), size), 4.5, 4.5);
    painter.fillPath(plate, QColor::fromRgbF(0.0, 0.0, 0.0, 0.5));
    const qsizetype shown = qMin(items.size(), MaximumDragIcons);
    // The first item's icon lies on top.
    for (qsizetype i = shown - 1; i >= 0; --i) {
        // An item without an icon leaves its place in the stack empty; the other icons keep their
        // positions.
        const QImage icon = items.at(i)->iconImage();
        if (!icon.isNull())
            painter.drawImage(QRectF(3.0 + DragIconStep * double(i), 1.0 + DragIconStep * double(i), DragIconSize, DragIconSize), icon);
    }
    const QFont font = dragFont();
    const QFontMetricsF metrics(font);
    // The title starts two points right of the last icon: one icon ends at 3 + 32 = 35 and the
    // title begins at 37, with three icons it is 43 and 45.
    const double x = 37.0 + DragIconStep * double(qMax<qsizetype>(shown - 1, 0));
    const double height = metrics.height();
    // Below the maximum width this rectangle is three points wider than the title, so nothing is
    // cut. At 400 points one item leaves 400 - 40 = 360 for the title, and a longer one is elided.
    const QRectF titleRect(x, std::floor((size.height() - height) / 2.0), size.width() - (x + 3.0), height);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(dragTitle(items), Qt::ElideRight, titleRect.width()));
    // Painting is finished here, before the image is handed back, and not left to the painter's
    // destructor.
    painter.end();
    // The first icon's centre lies at 3 + 32 / 2 = 19, so x is the distance from there to the
    // middle of the image: 181 for a width of 400.
    offset.setX(size.width() / 2.0 - 19.0);
    return image;
}

QList<CVItem*> CVItemPasteboard::itemsFromPasteboard(platform::Pasteboard& pasteboard, const QStringList& types)
{
    QList<CVItem*> items;
    if (pasteboard.availableTypeFromArray(types) != CVItemsPboardType)
        return items;
    // Data that is no list gives an empty one, so the loop does not run and the answer is empty.
    for (const QVariant& value : pasteboard.propertyListForType(CVItemsPboardType).toList())
        if (CVItem* item = CVItem::itemWithURIRepresentationString(value.toString()))
            items << item;
    return items;
}

// Stops at the first attempt that gives an item. A failed attempt falls through to the next, so a
// picture whose file cannot be written may still end as a bookmark.
QList<CVItem*> CVItemPasteboard::itemsFromDataOnPasteboard(platform::Pasteboard& pasteboard, const QStringList& types,
                                                           CVGroup* group)
{
    CVPlugInManager& plugIns = CVPlugInManager::sharedManager();
    // A picture (but not one inside rich text, unless it came from a web page).
    const bool richText = !pasteboard.availableTypeFromArray({platform::PasteboardType::Rtf, platform::PasteboardType::Rtfd}).isEmpty();
    if (!pasteboard.availableTypeFromArray(plugIns.readablePasteboardTypesForItemType(CVImageItemType)).isEmpty()
        && (!richText || holdsWebPageURL(pasteboard))) {
        if (CVItem* item = imageItemFromPasteboard(pasteboard, group))
            return {item};
    }
    const QString type = pasteboard.availableTypeFromArray(types);
    // This is the plug-in the last step uses unless a branch below replaces it. It is null when
    // type is empty.
    CVPlugIn* plugIn = type.isEmpty() ? nullptr : plugIns.plugInForReadablePasteboardType(type);
    CVPlugIn* textPlugIn = plugIns.pluginWithIdentifier(TextPlugInIdentifier);

    // Web links become bookmarks (web archive and web page PDF captures wait for the download jobs).
    const QList<CVItem*> bookmarks = bookmarkItemsFromPasteboard(pasteboard, group);
    // Returning here puts links ahead of web content: a pasteboard with both an acceptable link
    // and a web archive gives a bookmark.
    if (!bookmarks.isEmpty())
        return bookmarks;

    const bool keepWebPages = setting(DefaultWebTextImportTypeKey) == 0;
    // The archive is asked for by itself and not through type, so it is found even when types
    // ranks another form higher.
    if (!pasteboard.availableTypeFromArray({WebArchivePboardType}).isEmpty()) {
        if (keepWebPages) {
            // When no item comes of this, plugIn is still the one for type, and the last step
            // tries that.
            if (CVItem* item = plugInItem(plugIns.pluginWithIdentifier(WebArchivePlugInIdentifier), WebArchivePboardType,
                                          pasteboard, group, CVWebPageItemType))
                return {item};
        } else if (!richText) {
            // Only the plug-in changes; type stays the best type found above. When rich text is
            // present, the plug-in for type is kept.
            plugIn = textPlugIn;
        }
    } else if (type == platform::PasteboardType::Html) {
        if (keepWebPages) {
            if (CVItem* item = plugInItem(plugIns.pluginWithIdentifier(HtmlPlugInIdentifier), type, pasteboard, group,
                                          CVWebPageItemType))
                return {item};
        } else {
            plugIn = textPlugIn;
        }
    } else if (plugIn && plugIn == textPlugIn && setting(DefaultTextImportTypeKey) == 1) {
        // This branch is not reached when a web archive is present or HTML is the best type, so
        // web content turned into text stays a document even when the setting asks for notes.
        plugIn = plugIns.notePlugIn();
    }
    if (!plugIn || type.isEmpty())
        return {};
    CVItem* item = plugInItem(plugIn, type, pasteboard, group, plugIn->itemType());
    if (!item)
        return {};
    // A note fails this comparison because plugIn was replaced above, so only a text document gets
    // the source address as its comment.
    if (plugIn == textPlugIn) {
        const QString address = sourceAddress(pasteboard);
        if (!address.isEmpty())
            item->setComments(address);
    }
    return {item};
}

// The plug-in, the setting and the temporary folder are looked up here, and the returned function
// captures the results by value. It therefore asks neither the plug-in manager nor the defaults
// when it runs on another thread.
std::function<CVItemPasteboard::PreparedFile()> CVItemPasteboard::textFilePreparation(const QString& text)
{
    CVPlugInManager& plugIns = CVPlugInManager::sharedManager();
    CVPlugIn* plugIn = plugIns.plugInForReadablePasteboardType(platform::PasteboardType::String);
    if (plugIn && plugIn == plugIns.pluginWithIdentifier(TextPlugInIdentifier) && setting(DefaultTextImportTypeKey) == 1)
        plugIn = plugIns.notePlugIn();
    CVPlugIn::TextFileWriter writer = plugIn ? plugIn->textFileWriter(text) : CVPlugIn::TextFileWriter();
    // A writer exists only when plugIn is not null, which reading plugIn->itemType() for the
    // capture below relies on.
    if (!writer)
        return {};
    const QString temporary = HSExtensions::temporaryDirectoryForApplication();
    return [writer = std::move(writer), itemType = plugIn->itemType(), temporary]() {
        PreparedFile file;
        file.itemType = itemType;
        // QTemporaryDir replaces the six X with random characters, so preparations running at the
        // same time do not share a folder.
        QTemporaryDir folder(temporary.isEmpty() ? QString() : QDir(temporary).filePath(QStringLiteral("Added Text-XXXXXX")));
        if (temporary.isEmpty() || !folder.isValid()) {
            file.error = folder.errorString();
            return file;
        }
        file.name = writer(folder.path(), &file.error);
        if (!file.name.isEmpty()) {
            // Until here the folder is deleted when this function returns, which clears up after a
            // failed write. From here on it belongs to whoever holds the PreparedFile, who must
            // give it to itemFromPreparedFile or discardPreparedFile.
            folder.setAutoRemove(false);
            file.folder = folder.path();
        }
        return file;
    };
}

CVItem* CVItemPasteboard::itemFromPreparedFile(const PreparedFile& file, CVGroup* group)
{
    // A preparation that failed leaves both names empty and its folder already gone, so there is
    // nothing to place or remove.
    if (file.name.isEmpty() || file.folder.isEmpty())
        return nullptr;
    const QString source = QDir(file.folder).filePath(file.name);
    CVItem* item = makeItem(file.itemType, file.name, group, [&source](const QString& path) {
        return platform::FileManager::defaultManager().moveItem(source, path);
    });
    // Runs with or without an item: after a successful move the folder has lost its file, after a
    // failed one the file goes with it.
    discardPreparedFile(file);
    return item;
}

void CVItemPasteboard::discardPreparedFile(const PreparedFile& file)
{
    if (!file.folder.isEmpty())
        platform::FileManager::defaultManager().removeItem(file.folder);
}

QList<CVItem*> CVItemPasteboard::bookmarkItemsFromPasteboard(platform::Pasteboard& pasteboard, CVGroup* group)
{
    QList<QPair<QString, QUrl>> bookmarks;
    // The value is a list of two lists, addresses first and titles second, matched by index. With
    // two addresses and one title the second bookmark gets an empty name.
    const QVariantList withTitles = pasteboard.propertyListForType(platform::PasteboardType::WebUrlsWithTitles).toList();
    // Once a first list is there, the single URL is not looked at, even if that list holds no
    // addresses.
    if (withTitles.size() >= 1) {
        const QVariantList urls = withTitles.at(0).toList();
        const QVariantList titles = withTitles.size() > 1 ? withTitles.at(1).toList() : QVariantList();
        for (qsizetype i = 0; i < urls.size(); ++i)
            bookmarks.append({i < titles.size() ? titles.at(i).toString() : QString(), QUrl(urls.at(i).toString())});
    } else if (const QUrl url = pasteboard.url(); url.isValid()) {
        bookmarks.append({pasteboard.stringForType(platform::PasteboardType::PublicUrlName), url});
    }
    QList<CVItem*> items;
    auto* folder = dynamic_cast<CVFolder*>(group);
    for (const auto& [name, url] : bookmarks) {
        // Only web pages: other schemes would run or reveal something when the bookmark is opened.
        if (!CVGroupPasteboard::isAcceptableWebLink(url))
            continue;
        if (CVItem* item = CVItem::bookmarkItemWithName(name, url, folder))
            items << item;
    }
    return items;
}

CVItem* CVItemPasteboard::imageItemFromPasteboard(platform::Pasteboard& pasteboard, CVGroup* group)
{
    CVPlugInManager& plugIns = CVPlugInManager::sharedManager();
    const QString type = pasteboard.availableTypeFromArray(plugIns.readablePasteboardTypesForItemType(CVImageItemType));
    if (type.isEmpty())
        return nullptr;
    CVItem* item = plugInItem(plugIns.plugInForReadablePasteboardType(type), type, pasteboard, group, CVImageItemType);
    // The comment comes from the pasteboard's URL alone, whereas a text document goes through
    // sourceAddress, which prefers the web archive's address.
    if (item && pasteboard.url().isValid())
        item->setComments(pasteboard.url().toString());
    return item;
}

std::shared_ptr<CVImportInfo> CVItemPasteboard::importInfoFromPasteboard(platform::Pasteboard& pasteboard,
                                                                         const QStringList& types, CVGroup* group,
                                                                         int operationType)
{
    const QString best = pasteboard.availableTypeFromArray(types);
    if (best == CVItemsPboardType)
        return nullptr;
    // Nothing is created for file names; the request only carries the paths, the group and the
    // operation.
    if (best == platform::PasteboardType::FileNames) {
        const QStringList paths = pasteboard.fileNames();
        if (paths.isEmpty())
            return nullptr;
        auto info = CVImportInfo::importInfoWithType(CVImportInfo::Files);
        info->setFilenames(paths);
        info->setTargetGroup(group);
        info->setFileImportOperationType(operationType);
        return info;
    }
    // The items exist in the library from here on, so the request carries finished items;
    // operationType matters only for file names.
    const QList<CVItem*> items = itemsFromDataOnPasteboard(pasteboard, types, group);
    if (items.isEmpty())
        return nullptr;
    auto info = CVImportInfo::importInfoWithType(CVImportInfo::CreatedItems);
    info->setCreatedItems(items);
    info->setTargetGroup(group);
    return info;
}

bool CVItemPasteboard::writeItems(const QList<CVItem*>& items, platform::Pasteboard& pasteboard)
{
    // Null entries are left out, and an empty list is still written.
    QVariantList references;
    for (CVItem* item : items)
        if (item)
            references << item->objectID().URIRepresentationString();
    return pasteboard.setPropertyList(references, CVItemsPboardType);
}

bool CVItemPasteboard::writeItemsFilenames(const QList<CVItem*>& items, platform::Pasteboard& pasteboard)
{
    platform::FileManager& files = platform::FileManager::defaultManager();
    QString folder;
    QStringList paths;
    for (CVItem* item : items) {
        if (!item)
            continue;
        const QString path = item->absoluteFilename();
        if (!files.fileExists(path))
            continue;
        if (item->itemType() != CVNoteItemType || item->isEncrypted()) {
            paths << path;
            continue;
        }
        // The folder is made at the first note, so a selection without notes leaves no empty
        // folder behind. The UUID keeps the copies of separate calls apart.
        if (folder.isEmpty()) {
            folder = QDir(CVLibraryManager::sharedManager().tempFolderPath())
                         .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            QDir().mkpath(folder);
        }
        // completeBaseName() drops only the last suffix, so a file "Plan.v2.x" keeps "Plan.v2" in
        // front of the new extension. Two notes with the same base name get different copies.
        const QString name = HSExtensions::makeFilenameUniqueInDirectory(
            QFileInfo(path).completeBaseName() + QLatin1Char('.') + CVItem::CVDraggedNoteFileExtension, folder);
        const QString copy = QDir(folder).filePath(name);
        platform::Error error;
        // A failed copy is logged and left out, and the remaining items are still written.
        if (HSExtensions::workaroundCopyItemAtPath(path, copy, &error))
            paths << copy;
        else
            util::logLine(QStringLiteral("error: %1").arg(error.localizedDescription()));
    }
    return pasteboard.setFileNames(paths);
}

QUrl CVItemPasteboard::linkURL(const CVItem* item)
{
    const platform::PersistentStore* store = CVLibraryManager::sharedManager().persistentStore();
    if (!item || !store)
        return QUrl();
    return CVLinkParts::objectLinkURL(CVItemLinkScheme, store->identifier(), item->linkIdentifier());
}

bool CVItemPasteboard::writeLinkToPasteboard(const CVItem* item, platform::Pasteboard& pasteboard)
{
    namespace type = platform::PasteboardType;
    const QUrl link = linkURL(item);
    const QString string = link.toString();
    const QString name = item ? item->name() : QString();
    pasteboard.declareTypes({CVItemLinkPboardType, type::WebUrlsWithTitles, type::PublicUrl, type::PublicUrlName,
                             type::Url, type::String},
                            nullptr);
    // The same shape bookmarkItemsFromPasteboard reads, with one address and one title. Pasting it
    // back makes no bookmark, because that method takes web links only.
    pasteboard.setPropertyList(QVariantList{QVariantList{string}, QVariantList{name}}, type::WebUrlsWithTitles);
    pasteboard.setUrl(link);
    pasteboard.setString(name, type::PublicUrlName);
    pasteboard.setString(string, type::PublicUrl);
    pasteboard.setString(string, type::String);
    return true;
}
