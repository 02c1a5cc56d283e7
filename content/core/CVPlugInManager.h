#pragma once

#include "content/core/CVPlugIn.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CVItem;

// The plug-ins a registry loads, by kind. The note, encrypted-item and Quick Look plug-ins are always
// loaded (the note first, the Quick Look plug-in last); the optional ones in between, in this order,
// unless "CVExcludedPlugIns" names them. A missing factory loads nothing in its place.
struct CVPlugInLoadList {
    using Factory = std::function<std::unique_ptr<CVPlugIn>()>;
    Factory notePlugIn;
    std::vector<Factory> optionalPlugIns;
    Factory encryptedItemPlugIn;
    Factory quickLookPlugIn;
};

// The one registry of the content plug-ins: it loads them once, indexes their formats by file type and
// their readable pasteboard types, and answers which format, item type and plug-in a file has, which
// plug-in reads a pasteboard type and which pasteboard types the program accepts at all.
//
// Everything is filled in the constructor and never changed afterwards, so once built the registry is
// read from any thread without locks (import and copy jobs, the watched-folder scan and migrations ask
// from their own threads). The shared instance is installed once, on the main thread at start-up, before
// any background work runs; until then the shared registry is an empty one.
//
// Where a file type or pasteboard type is claimed twice, the later registration wins: a later plug-in
// over an earlier one, and within a plug-in a later format. Exact lookups are single hash lookups; the
// conformance walk of formatForFileAtPath runs only when a file's type identifier is not registered
// itself and is linear in the number of registered file types, walked in registration order.
//
// The registry is built from a CVPlugInLoadList (CVBuiltInPlugIns: the note first, the optional plug-ins that
// "CVExcludedPlugIns" may leave out, the encrypted-item plug-in, the Quick Look plug-in last); the shell
// installs it in the application delegate's constructor and puts its content service in the model's slot.
// Files are typed through FileTypes: a path where nothing lies (a bare file name) is typed by its extension;
// a file's format is found by its identifier, then by conformance in registration order, then by lower-cased
// extension, then by HFS type; the item's plug-in by identifier, HFS type and extension, else the Quick Look
// plug-in; PDFs are web pages by their Creator and Subject (read with Qt Pdf).
class CVPlugInManager {
public:
    static inline const QString CVExcludedPlugInsKey = QStringLiteral("CVExcludedPlugIns");

    // Loads the plug-ins of list, leaving out the optional ones whose identifiers excluded names.
    explicit CVPlugInManager(const CVPlugInLoadList& list, const QStringList& excluded = {});
    ~CVPlugInManager();
    CVPlugInManager(const CVPlugInManager&) = delete;
    CVPlugInManager& operator=(const CVPlugInManager&) = delete;

    // The installed registry, or an empty one before installation.
    static CVPlugInManager& sharedManager();
    // Makes manager the shared registry for the rest of the process. Main thread, once, before any
    // other thread asks; a second installation is refused (answers false) and the first one stays.
    static bool installSharedManager(std::unique_ptr<CVPlugInManager> manager);
    static bool hasSharedManager();

    QList<CVPlugIn*> allPlugIns() const { return m_allPlugIns; }
    CVPlugIn* notePlugIn() const { return m_notePlugIn; }
    // The fallback of pluginForItem: it shows what no other plug-in claims.
    CVPlugIn* quickLookPlugIn() const { return m_quickLookPlugIn; }

    CVPlugIn* pluginWithIdentifier(const QString& identifier) const;
    CVPlugIn* pluginForFileType(const QString& fileType) const;
    CVPlugInFormatPointer formatForFileType(const QString& fileType) const;
    // The item type of the format registered for fileType, 2 when there is none.
    int itemTypeForFileType(const QString& fileType) const;
    CVPlugIn* plugInForReadablePasteboardType(const QString& type) const;
    // Every plug-in's readable pasteboard types, in load order, duplicates kept.
    QStringList readablePasteboardTypes() const { return m_readablePasteboardTypes; }
    // The readable types of the plug-ins whose item type is itemType, each plug-in's in its own order.
    QStringList readablePasteboardTypesForItemType(int itemType) const;
    // The formats of itemType, once for each file type registered for them.
    CVPlugInFormatList formatsForItemType(int itemType) const;

    // The format of the file at path (or of a bare file name, by its extension): by its type identifier,
    // else the first format with a file type the identifier conforms to, else by the lower-cased
    // extension, else by its HFS type. Null when nothing claims it.
    CVPlugInFormatPointer formatForFileAtPath(const QString& path) const;
    // The item type of the file at path (or of a bare file name): the PDF rule for PDFs, else its
    // format's item type, else 3, 5 or 4 for image, movie and audio types, else 2.
    int itemTypeForFileAtPath(const QString& path) const;
    // 7 (web page) for a PDF that is a saved web page, by its Creator and Subject, else 2. An unreadable
    // file is a document.
    static int itemTypeForPDFAtPath(const QString& path);
    // The plug-in that shows item: by type identifier, HFS type, then extension of its file, else the
    // Quick Look plug-in. Null only for an item without a file name.
    CVPlugIn* pluginForItem(CVItem* item) const;
    CVPlugIn* pluginForFileAtPath(const QString& path) const;

private:
    // What the registry keeps of a plug-in's answers at load, so lookups never call a plug-in again.
    struct Registration {
        CVPlugIn* plugIn;
        int itemType;
        QStringList pasteboardTypes;
    };

    void addPlugIn(std::unique_ptr<CVPlugIn> plugIn);
    void registerPlugIn(CVPlugIn* plugIn);
    CVPlugInFormatPointer formatForFile(const QString& path, const QString& identifier) const;

    std::vector<std::unique_ptr<CVPlugIn>> m_ownedPlugIns;
    CVPlugIn* m_notePlugIn = nullptr;
    CVPlugIn* m_quickLookPlugIn = nullptr;
    QList<CVPlugIn*> m_allPlugIns;
    std::vector<Registration> m_registrations;
    QHash<QString, CVPlugIn*> m_pluginsByIdentifier;
    QHash<QString, CVPlugInFormatPointer> m_formatsByFileType;
    // The registered file types in the order they were first registered: the conformance walk's order.
    QStringList m_fileTypeOrder;
    QHash<QString, QString> m_pasteboardTypeOwners;
    QStringList m_readablePasteboardTypes;
};
