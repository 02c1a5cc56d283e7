/*
 * Builds the plug-in registry and answers which format, plug-in and item type belong to a file, a
 * file type or a pasteboard type. The constructor first collects the plug-ins, then registers them
 * in the same order into tables that the const lookups read. A format leads to its plug-in through
 * an identifier string, not a pointer. Lookups for files first work out a type identifier and then
 * fall back on extension and HFS type, but the format and plug-in lookups do so in different
 * orders, so a change to one does not carry over to the other.
 */
#include "content/core/CVPlugInManager.h"

#include "model/CVItem.h"
#include "platform/core/MainThread.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileTypes.h"
#include "util/StringExtensions.h"

#include <QFileInfo>
#include <QPdfDocument>
#include <QSet>

#include <atomic>

using platform::FileTypes;

namespace {

// Null until installSharedManager stores a manager. It is a raw pointer so that nothing destroys
// the manager at exit.
std::atomic<CVPlugInManager*> installedManager{nullptr};

// Answers for the time before a manager is installed: no formats, no plug-ins, item type 2 for an
// unknown file type. A reference taken then stays with this empty manager after an installation.
CVPlugInManager& emptyManager()
{
    static CVPlugInManager manager{CVPlugInLoadList{}};
    return manager;
}

QString lowerExtension(const QString& path)
{
    // Registered extensions are lower case, so "Report.PDF" must be looked up as "pdf". Taking the
    // file name first keeps a dot in a folder's name from counting.
    return HSExtensions::pathExtension(QFileInfo(path).fileName()).toLower();
}

// The type identifier of the file at path; a path where nothing lies (a bare file name, say) is typed by
// its extension. Empty when neither tells.
QString typeIdentifierOfFile(const QString& path)
{
    if (path.isEmpty())
        return QString();
    if (QFileInfo::exists(path))
        return FileTypes::identifierForFile(path);
    const QString extension = HSExtensions::pathExtension(QFileInfo(path).fileName());
    return extension.isEmpty() ? QString() : FileTypes::identifierForExtension(extension);
}

// The file's HFS type as the three-form key space writes it ("'PDF '"), or empty.
QString hfsTypeOfFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    const auto attributes = platform::FileManager::defaultManager().attributesOfItem(path);
    // A type code of 0 counts as no type, the same as a missing one.
    if (!attributes || attributes->hfsTypeCode.value_or(0) == 0)
        return QString();
    return QLatin1Char('\'') + platform::FileAttributes::stringFromCode(*attributes->hfsTypeCode) + QLatin1Char('\'');
}

// Compared whole and with case, so a creator that adds a version number to one of these names does
// not match.
const QStringList& webBrowserCreators()
{
    static const QStringList creators{
        QStringLiteral("Safari"), QStringLiteral("firefox-bin"), QStringLiteral("Camino"),
        QStringLiteral("OmniWeb"), QStringLiteral("Shiira"),     QStringLiteral("Opera"),
        QStringLiteral("Chrome"), QStringLiteral("flock-bin"),
    };
    return creators;
}

} // namespace

// The order of loading matters: where two plug-ins claim the same file type or pasteboard type,
// the later one gets it. The exclusion list applies to the optional plug-ins alone.
CVPlugInManager::CVPlugInManager(const CVPlugInLoadList& list, const QStringList& excluded)
{
    if (list.notePlugIn) {
        std::unique_ptr<CVPlugIn> note = list.notePlugIn();
        m_notePlugIn = note.get();
        addPlugIn(std::move(note));
    }
    for (const CVPlugInLoadList::Factory& factory : list.optionalPlugIns) {
        if (!factory)
            continue;
        std::unique_ptr<CVPlugIn> plugIn = factory();
        // The identifier is known only once the plug-in exists, so an excluded one is made and
        // then destroyed at the end of this pass.
        if (plugIn && !excluded.contains(plugIn->identifier()))
            addPlugIn(std::move(plugIn));
    }
    if (list.encryptedItemPlugIn)
        addPlugIn(list.encryptedItemPlugIn());
    if (list.quickLookPlugIn) {
        std::unique_ptr<CVPlugIn> quickLook = list.quickLookPlugIn();
        // The pointer is taken before ownership moves on; it stays valid because the object itself
        // does not move.
        m_quickLookPlugIn = quickLook.get();
        addPlugIn(std::move(quickLook));
    }
    for (CVPlugIn* plugIn : std::as_const(m_allPlugIns))
        registerPlugIn(plugIn);
}

CVPlugInManager::~CVPlugInManager() = default;

void CVPlugInManager::addPlugIn(std::unique_ptr<CVPlugIn> plugIn)
{
    if (!plugIn)
        return;
    // This must come before the move, which leaves plugIn null.
    m_allPlugIns.append(plugIn.get());
    m_ownedPlugIns.push_back(std::move(plugIn));
}

void CVPlugInManager::registerPlugIn(CVPlugIn* plugIn)
{
    m_pluginsByIdentifier.insert(plugIn->identifier(), plugIn);
    const CVPlugInFormatList formats = plugIn->supportedFileFormats();
    for (const CVPlugInFormatPointer& format : formats) {
        if (!format)
            continue;
        const QStringList fileTypes = format->fileTypes();
        for (const QString& fileType : fileTypes) {
            // A file type keeps the place of its first registration while its format is replaced
            // by the latest. If two plug-ins register "txt", the second one's format is found, at
            // the first one's position.
            if (!m_formatsByFileType.contains(fileType))
                m_fileTypeOrder.append(fileType);
            m_formatsByFileType.insert(fileType, format);
        }
    }
    const QStringList types = plugIn->readablePasteboardTypes();
    for (const QString& type : types)
        m_pasteboardTypeOwners.insert(type, plugIn->identifier());
    // Unlike the owner table, this list and the registrations keep a type once for every plug-in
    // that reads it.
    m_readablePasteboardTypes += types;
    m_registrations.push_back({plugIn, plugIn->itemType(), types});
}

CVPlugInManager& CVPlugInManager::sharedManager()
{
    // The acquire pairs with the release in installSharedManager, so a thread that sees the
    // pointer also sees the finished tables.
    CVPlugInManager* manager = installedManager.load(std::memory_order_acquire);
    return manager ? *manager : emptyManager();
}

bool CVPlugInManager::installSharedManager(std::unique_ptr<CVPlugInManager> manager)
{
    Q_ASSERT(platform::MainThread::isMainThread());
    // Checking and storing are two steps, which is why installing belongs to the main thread. A
    // manager refused here is destroyed on return.
    if (!manager || installedManager.load())
        return false;
    // Kept for the life of the process: threads may hold references to it until the very end.
    installedManager.store(manager.release(), std::memory_order_release);
    return true;
}

bool CVPlugInManager::hasSharedManager()
{
    return installedManager.load() != nullptr;
}

CVPlugIn* CVPlugInManager::pluginWithIdentifier(const QString& identifier) const
{
    return m_pluginsByIdentifier.value(identifier);
}

CVPlugInFormatPointer CVPlugInManager::formatForFileType(const QString& fileType) const
{
    return m_formatsByFileType.value(fileType);
}

CVPlugIn* CVPlugInManager::pluginForFileType(const QString& fileType) const
{
    const CVPlugInFormatPointer format = formatForFileType(fileType);
    // The format's identifier must equal the one its plug-in registered under; otherwise the
    // answer is null although the format exists.
    return format ? pluginWithIdentifier(format->plugInIdentifier()) : nullptr;
}

int CVPlugInManager::itemTypeForFileType(const QString& fileType) const
{
    const CVPlugInFormatPointer format = formatForFileType(fileType);
    return format ? format->itemType() : 2;
}

CVPlugIn* CVPlugInManager::plugInForReadablePasteboardType(const QString& type) const
{
    const auto owner = m_pasteboardTypeOwners.constFind(type);
    return owner == m_pasteboardTypeOwners.constEnd() ? nullptr : pluginWithIdentifier(*owner);
}

QStringList CVPlugInManager::readablePasteboardTypesForItemType(int itemType) const
{
    QStringList types;
    // The types come in registration order, and within a plug-in in its own order of preference.
    for (const Registration& registration : m_registrations) {
        if (registration.itemType == itemType)
            types += registration.pasteboardTypes;
    }
    return types;
}

CVPlugInFormatList CVPlugInManager::formatsForItemType(int itemType) const
{
    CVPlugInFormatList formats;
    for (const QString& fileType : m_fileTypeOrder) {
        // Every entry of the order list was put into the table in the same step, so the format is
        // there. A format is added once for each file type that leads to it: one with two types
        // appears twice.
        const CVPlugInFormatPointer& format = m_formatsByFileType[fileType];
        if (format->itemType() == itemType)
            formats.append(format);
    }
    return formats;
}

CVPlugInFormatPointer CVPlugInManager::formatForFileAtPath(const QString& path) const
{
    return formatForFile(path, typeIdentifierOfFile(path));
}

// Tries the exact identifier, then conformance, then the extension and last the HFS type, so what
// is known of the content outranks the name. The identifier is passed in to spare
// itemTypeForFileAtPath a second look at the file.
CVPlugInFormatPointer CVPlugInManager::formatForFile(const QString& path, const QString& identifier) const
{
    if (!identifier.isEmpty()) {
        if (CVPlugInFormatPointer format = formatForFileType(identifier))
            return format;
        // Extensions and HFS types never conform to anything, so only identifiers can match here.
        QSet<const CVPlugInFormat*> tried;
        for (const QString& fileType : m_fileTypeOrder) {
            const CVPlugInFormatPointer& format = m_formatsByFileType[fileType];
            // A format with three file types comes up three times in the order list; without this
            // check its types would be tested nine times instead of three. The first conforming
            // format in registration order wins, not the closest one.
            if (tried.contains(format.get()))
                continue;
            tried.insert(format.get());
            const QStringList fileTypes = format->fileTypes();
            for (const QString& type : fileTypes) {
                if (FileTypes::conformsTo(identifier, type))
                    return format;
            }
        }
    }
    const QString extension = lowerExtension(path);
    if (!extension.isEmpty()) {
        if (CVPlugInFormatPointer format = formatForFileType(extension))
            return format;
    }
    const QString hfsType = hfsTypeOfFile(path);
    return hfsType.isEmpty() ? nullptr : formatForFileType(hfsType);
}

int CVPlugInManager::itemTypeForFileAtPath(const QString& path) const
{
    const QString identifier = typeIdentifierOfFile(path);
    // PDFs go first because their item type depends on the document's metadata, which a registered
    // format cannot tell.
    if (FileTypes::conformsTo(identifier, FileTypes::Pdf))
        return itemTypeForPDFAtPath(path);
    if (const CVPlugInFormatPointer format = formatForFile(path, identifier))
        return format->itemType();
    if (identifier.isEmpty())
        return 2;
    // Types that no format claims are sorted by broad kind, and 2 remains for the rest.
    if (FileTypes::conformsTo(identifier, FileTypes::Image))
        return 3;
    if (FileTypes::conformsTo(identifier, FileTypes::Movie))
        return 5;
    if (FileTypes::conformsTo(identifier, FileTypes::Audio))
        return 4;
    return 2;
}

int CVPlugInManager::itemTypeForPDFAtPath(const QString& path)
{
    QString creator;
    QString subject;
    // A bare file name, a folder or a document that does not load leaves both strings empty, which
    // ends in type 2.
    if (QFileInfo(path).isFile()) {
        QPdfDocument document;
        if (document.load(path) == QPdfDocument::Error::None) {
            creator = document.metaData(QPdfDocument::MetaDataField::Creator).toString();
            subject = document.metaData(QPdfDocument::MetaDataField::Subject).toString();
        }
    }
    // The program's own web-page PDFs carry its name as Creator and the page's address as Subject.
    if (creator.startsWith(QLatin1String("Corvale")) && subject.startsWith(QLatin1String("http")))
        return 7;
    if (webBrowserCreators().contains(creator))
        return 7;
    return 2;
}

// Tries the exact identifier, then the HFS type, then the extension, with no conformance step. A
// file whose identifier merely conforms to a registered type can thus have a format from
// formatForFile and still end at the fallback here.
CVPlugIn* CVPlugInManager::pluginForFileAtPath(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    const QString identifier = typeIdentifierOfFile(path);
    if (!identifier.isEmpty()) {
        if (CVPlugIn* plugIn = pluginForFileType(identifier))
            return plugIn;
    }
    const QString hfsType = hfsTypeOfFile(path);
    if (!hfsType.isEmpty()) {
        if (CVPlugIn* plugIn = pluginForFileType(hfsType))
            return plugIn;
    }
    const QString extension = lowerExtension(path);
    if (!extension.isEmpty()) {
        if (CVPlugIn* plugIn = pluginForFileType(extension))
            return plugIn;
    }
    // Null when the load list named no such plug-in, so callers must be ready for null even with a
    // real path.
    return m_quickLookPlugIn;
}

CVPlugIn* CVPlugInManager::pluginForItem(CVItem* item) const
{
    // Decided from the item's present file at each call, so the answer can change once the item
    // moves to another file.
    return item ? pluginForFileAtPath(item->absoluteFilename()) : nullptr;
}
