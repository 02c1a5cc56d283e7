#pragma once

#include "model/CVLibraryOperation.h"
#include "platform/store/ManagedObjectID.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CVAutoTagItemsOperation;
class CVItem;
class CVTagMapUpdateOperation;
class CVTaggingOperation;
class CVTagsDictionary;

namespace platform::semantic {
class SemanticMap;
}

// Follows a tagging job (its activity row). Every call arrives on the main thread while the job waits;
// item arguments are the main context's items (null when the item is gone there). A delegate overrides
// the calls it answers.
class CVTaggingOperationDelegate {
public:
    virtual ~CVTaggingOperationDelegate() = default;
    virtual void taggingOperationWillStart(CVTaggingOperation*) {}
    virtual void taggingOperationWillProcessItems(CVTaggingOperation*, int /*count*/) {}
    virtual void taggingOperationDidStartIndexPhase(CVTaggingOperation*) {}
    virtual void taggingOperationDidFinishIndexForItem(CVTaggingOperation*, CVItem*) {}
    virtual void tagMapUpdateOperationDidStartMapUpdatePhase(CVTagMapUpdateOperation*) {}
    virtual void tagMapUpdateOperationDidFinishUpdateForItem(CVTagMapUpdateOperation*, CVItem*) {}
    virtual void autoTagItemsOperationDidStartTaggingPhase(CVAutoTagItemsOperation*) {}
    virtual void autoTagItemsOperationDidTagItem(CVAutoTagItemsOperation*, CVItem*) {}
    virtual void taggingOperationDidEnd(CVTaggingOperation*) {}
};

// Base of the two automatic-tagging jobs. Each first puts the text of its items into a private
// in-memory index (terms of two letters or more, folded to lower case, stop words left out, with their
// frequencies) and rebuilds each item's text from it: its terms as often as they occur, then its file name's
// words and the file name's extension in capitals, "_" and "-" read as blanks, at most about 2 M characters.
//
// A job reads the library in its own context and touches the main thread only to tell its delegate, to
// have the tags dictionary written and to apply proposals, waiting each time; a job cancelled (as a
// library switch cancels it) applies and writes nothing more. Every job posts
// CVTaggingOperationDidEndNotification once, also one cancelled before it ran.
class CVTaggingOperation : public CVLibraryOperation {
public:
    static inline const QString CVTaggingOperationWillStartNotification = QStringLiteral("CVTaggingOperationWillStartNotification");
    static inline const QString CVTaggingOperationDidEndNotification = QStringLiteral("CVTaggingOperationDidEndNotification");
    static inline const QString CVTaggingLoggingEnabledKey = QStringLiteral("AutoTagsDebug");
    // The most characters of indexed words an item's rebuilt text carries.
    static constexpr int MaxTextLength = 2 * 1024 * 1024;

    CVTaggingOperation();
    ~CVTaggingOperation() override;

    QSet<platform::ManagedObjectID> itemIDs() const { return m_itemIDs; }
    void setItemIDs(const QSet<platform::ManagedObjectID>& ids) { m_itemIDs = ids; }
    std::shared_ptr<platform::semantic::SemanticMap> tagsMap() const { return m_tagsMap; }
    void setTagsMap(const std::shared_ptr<platform::semantic::SemanticMap>& map) { m_tagsMap = map; }
    std::shared_ptr<CVTagsDictionary> tagsDictionary() const { return m_dictionary; }
    void setTagsDictionary(const std::shared_ptr<CVTagsDictionary>& dictionary) { m_dictionary = dictionary; }
    void setStopWords(const QStringList& words);
    bool loggingEnabled() const { return m_loggingEnabled; }

    // The job keeps its delegate alive; set it on the main thread before the job starts.
    std::shared_ptr<CVTaggingOperationDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<CVTaggingOperationDelegate>& delegate);

    // Items of the job's context. Answers false only when the index could not be completed.
    bool indexItems(const QList<CVItem*>& items);
    // The item's text rebuilt from the index; null when the item was not indexed.
    QString textContentFromIndexForItem(const CVItem* item) const;
    // The rebuilt text of terms (in index order, with their frequencies) and a file name.
    static QString textFromTerms(const QVector<QPair<QString, int>>& terms, const QString& filename, bool logging = false);

    void start() override;
    void main() override;

protected:
    virtual QList<CVItem*> itemsToUpdate() { return {}; }
    virtual void performUpdate() {}

    // Items of the job's context for its item IDs, those of the library that still exist.
    QList<CVItem*> fetchItems();
    // Runs call with the delegate on the main thread and waits (abandoned when the job is cancelled).
    void tellDelegate(const std::function<void(CVTaggingOperationDelegate&)>& call);
    void tellItem(const CVItem* item, const std::function<void(CVTaggingOperationDelegate&, CVItem*)>& call);
    void log(const QString& line) const;

    // Whether the library the job was made for is still the open one (main thread).
    bool isLibraryStillOpen() const;
    QString m_storePath;

private:
    void announceEnd();

    QSet<platform::ManagedObjectID> m_itemIDs;
    std::shared_ptr<platform::semantic::SemanticMap> m_tagsMap;
    std::shared_ptr<CVTagsDictionary> m_dictionary;
    QSet<QString> m_stopWords;
    QHash<QString, QVector<QPair<QString, int>>> m_index; // item identifier -> terms and frequencies
    bool m_loggingEnabled = false;
    mutable std::mutex m_delegateMutex;
    std::shared_ptr<CVTaggingOperationDelegate> m_delegate;
    std::atomic<bool> m_endAnnounced{false};
};

// Trains the tag map with the text of the job's items that have tags: each text goes into the category
// of each of the item's tags (a tag without one gets a new category, recorded in the tags dictionary).
// Every 2 MiB of text the map is compiled and written, then trained on; at the end it is compiled and
// written when it has a category. The map file is written from the job's thread (atomically); the
// dictionary on the main thread.
class CVTagMapUpdateOperation : public CVTaggingOperation {
public:
    static constexpr qint64 CompileInterval = 2 * 1024 * 1024;

    // Writes the map and dictionary of the job's library: the manager's, called on the main thread with the
    // job waiting; answers whether the files were written.
    using Saver = std::function<bool(const std::shared_ptr<platform::semantic::SemanticMap>& map)>;

    static std::shared_ptr<CVTagMapUpdateOperation> tagMapUpdateOperationForMap(
        const std::shared_ptr<platform::semantic::SemanticMap>& map, const QSet<platform::ManagedObjectID>& itemIDs);
    // A job over every item of the library.
    static std::shared_ptr<CVTagMapUpdateOperation> updateAllItemsOperationWithMap(
        const std::shared_ptr<platform::semantic::SemanticMap>& map);

    void setSaver(const Saver& saver) { m_saver = saver; }
    bool updatesAllItems() const { return m_allItems; }
    int trainedItemCount() const { return m_trained; }
    int saveCount() const { return m_saves; }
    QString operationClassName() const override { return QStringLiteral("CVTagMapUpdateOperation"); }

protected:
    QList<CVItem*> itemsToUpdate() override;
    void performUpdate() override;

private:
    bool compileAndSave(const char* failure);

    Saver m_saver;
    bool m_allItems = false;
    int m_trained = 0;
    int m_saves = 0;
};

// Proposes tags for the job's items from the map: the best ten categories of each item's text, in
// order, each standing for a tag of the library that has items; a tag scoring under "AutoTagMinScoreFactor"
// divided by the number of tags with items (1 / that number for a factor of 0 or less) is passed over, and
// at most "MaxAutoTagsCount" are taken. Nothing is proposed while fewer than two tags have items. Unless
// cancelled, the items are then added to their proposed tags on the main thread; proposals never remove a tag.
class CVAutoTagItemsOperation : public CVTaggingOperation {
public:
    static inline const QString MaxAutoTagsCountKey = QStringLiteral("MaxAutoTagsCount");
    static inline const QString AutoTagMinScoreFactorKey = QStringLiteral("AutoTagMinScoreFactor");
    // The most items added to a tag in one main-thread step.
    static constexpr qsizetype ApplySliceSize = 200;

    static std::shared_ptr<CVAutoTagItemsOperation> autoTagItemsOperationForItemIDs(
        const QSet<platform::ManagedObjectID>& itemIDs, const std::shared_ptr<platform::semantic::SemanticMap>& map);

    // Tag object ID -> the items proposed for it.
    QHash<platform::ManagedObjectID, QSet<platform::ManagedObjectID>> tagItemsDict() const;
    // The score a proposal needs among tagsWithItems tags.
    static double minimumScore(double factor, qint64 tagsWithItems);
    QString operationClassName() const override { return QStringLiteral("CVAutoTagItemsOperation"); }

protected:
    QList<CVItem*> itemsToUpdate() override;
    void performUpdate() override;

private:
    void addItemsToTagsOnMainThread();

    mutable std::mutex m_resultMutex;
    QHash<platform::ManagedObjectID, QSet<platform::ManagedObjectID>> m_tagItems;
    int m_maxTags = 5;
    double m_minScoreFactor = 1.0;
};
