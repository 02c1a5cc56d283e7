#pragma once

#include "platform/core/OperationQueue.h"
#include "platform/store/ManagedObjectID.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

class CVItem;
class CVTaggingOperation;
class CVTagsDictionary;

namespace platform {
class FunctionObserver;
class ManagedObject;
struct Notification;
namespace semantic {
class SemanticMap;
}
} // namespace platform

// Automatic tagging: each library keeps a latent semantic tag map ("Tags.map", one category per tag,
// trained on the text of the items carrying the tag) and the tags dictionary tying categories to tags
// ("Tags.xref"), both in "Support/Text Analysis". The manager holds the open library's map and dictionary
// and runs the tagging jobs (CVTagMapUpdateOperation, CVAutoTagItemsOperation) one at a time, each after
// the one queued before it.
//
// Items whose tags changed in the main context are trained after the next save; imported items (file
// imports when their job ends, watched-folder imports, web links, pasteboard imports) and items an editor
// saved get tags proposed ("AutoTagImportedItems", "AutoTagSavedItems"), all under the master switch
// "AutoTaggingEnabled". A save turns what was collected into at most one training job and then one
// proposing job. Switched off, queued jobs are cancelled and the map files removed once no job is left;
// switched on, a new map is trained from every item.
//
// A map file that cannot be read (damaged, foreign, a later format), a dictionary that is missing or
// inconsistent, or a map with more than twice as many categories as the library has tags is rebuilt and
// trained from every item. A library switch cancels the jobs (the library manager waits for them before
// it closes the library), drops the map unwritten and opens the new library's; a job of the old library
// never writes into the new one, and its end never removes the new library's files.
class CVTagsManager {
public:
    static inline const QString AutoTaggingEnabledKey = QStringLiteral("AutoTaggingEnabled");
    static inline const QString AutoTagImportedItemsKey = QStringLiteral("AutoTagImportedItems");
    static inline const QString AutoTagSavedItemsKey = QStringLiteral("AutoTagSavedItems");

    static CVTagsManager* sharedManager();
    CVTagsManager();
    ~CVTagsManager();
    CVTagsManager(const CVTagsManager&) = delete;
    CVTagsManager& operator=(const CVTagsManager&) = delete;

    // The stop words of the current locale's language (from ":/Stopwords.plist"); empty when it has none.
    static QStringList stopWords();
    static QStringList stopWordsForLanguage(const QString& language);

    std::shared_ptr<platform::semantic::SemanticMap> tagsMap() const { return m_tagsMap; }
    std::shared_ptr<CVTagsDictionary> tagsDictionary() const { return m_tagsDictionary; }
    platform::OperationQueue& operationQueue() { return m_queue; }
    const QList<std::shared_ptr<CVTaggingOperation>>& updateOperations() const { return m_updateOperations; }
    const QSet<platform::ManagedObjectID>& itemIDsToUpdate() const { return m_itemIDsToUpdate; }
    const QSet<platform::ManagedObjectID>& itemIDsToAutoTag() const { return m_itemIDsToAutoTag; }

    void addUpdateOperation(const std::shared_ptr<CVTaggingOperation>& operation);
    void removeUpdateOperation(CVTaggingOperation* operation);
    // Proposes tags for items (at the next save while the main context has unsaved changes).
    void autoTagItems(const QList<CVItem*>& items);
    // Writes the open map and dictionary (main thread); answers whether both were written.
    bool saveUpdatedFiles();

    // Opens (or makes) the open library's map; answers whether a map is open. Called at creation and
    // after a library switch.
    bool openTagsMap();
    void closeTagsMap();

private:
    bool isEnabled() const;
    void updateAllItems();
    void updateItemsWithIDs(const QSet<platform::ManagedObjectID>& ids);
    void autoTagItemsWithIDs(const QSet<platform::ManagedObjectID>& ids);
    bool createNewTagsMap();
    void closeAndRemoveMap();
    bool tagsMapNeedsRebuild() const;
    std::shared_ptr<CVTaggingOperation> prepared(const std::shared_ptr<CVTaggingOperation>& operation);
    QSet<platform::ManagedObjectID> permanentIDs(const QList<platform::ManagedObject*>& objects) const;

    void managedObjectContentObjectsDidChange(const platform::Notification& notification);
    void managedObjectContentDidSave(const platform::Notification& notification);
    void fileImportJobDidEnd(const platform::Notification& notification);
    void itemsAutomaticallyImported(const platform::Notification& notification);
    void importGroupDidEnd(const platform::Notification& notification);
    void itemContentsDidChange(const platform::Notification& notification);
    void taggingOperationDidEnd(const platform::Notification& notification);
    void enabledSettingDidChange();
    void activeLibraryWillChange();
    void activeLibraryDidChange();

    platform::OperationQueue m_queue;
    QList<std::shared_ptr<CVTaggingOperation>> m_updateOperations;
    QSet<platform::ManagedObjectID> m_itemIDsToUpdate;
    QSet<platform::ManagedObjectID> m_itemIDsToAutoTag;
    std::shared_ptr<platform::semantic::SemanticMap> m_tagsMap;
    std::shared_ptr<CVTagsDictionary> m_tagsDictionary;
    QString m_mapPath;
    QString m_dictionaryPath;
    std::vector<std::unique_ptr<platform::FunctionObserver>> m_settingsObservers;
};
