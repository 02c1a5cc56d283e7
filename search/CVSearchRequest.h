#pragma once

#include "platform/core/Object.h"
#include "platform/core/OperationQueue.h"
#include "platform/fulltext/QueryTranslator.h"
#include "platform/store/ManagedObjectID.h"

#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class CVGroup;
class CVIndexManager;
class CVItem;
class CVSearchOperation;

namespace platform {
struct Notification;
}

// A named, long-lived search over the open library: a term, a group scope, a content scope with five field
// toggles, and the items found so far. Requests are registered by identifier, so any part of the program
// reaches the library window's search by its identifier alone. Every change of the term, a scope, a
// toggle or the selected groups restarts the search; results grow batch by batch.
//
// Hits are filtered by the group scope: the whole library (its library group and its trash) or the
// selected groups, where a folder stands for its folder tree and the groups inside it, a tag for the
// items carrying it and a label for the items it colours. Each save of the library prunes the results:
// deleted items, and items that left the searched groups, leave them.
//
// A search never shows or keeps items of a library that was closed: closing the library cancels the
// search (its results on their way are discarded) and empties the results. Main thread only.
//
// When contents are searched, a file-content leg runs beside the index leg: the files whose text holds the
// term are turned into items by CVSearchFilenameMatchOperation on the request's queue, and the search ends
// when both legs have; an index update that changed file texts restarts such a search, so its results
// follow the files.
//
// The five toggles are the field scopes; found items are announced as set mutations of "foundItems", with
// start, results, end, cancel and term notices; a new term goes to the Find pasteboard. setSearchIdentifier
// moves a request in the registry, and one without an identifier is kept alive too. groupPredicate(): nothing
// filtered for the whole library or an empty selection; any other group stands for its members; several are
// joined by OR. The request also drops its results on "CVActiveLibraryWillChangeNotification" and discards
// late deliveries by a generation count.
class CVSearchRequest : public platform::Object {
public:
    static inline const QString CVLibrarySearchIdentifier = QStringLiteral("CVLibrarySearchIdentifier");
    static inline const QString CVShelfSearchIdentifier = QStringLiteral("CVShelfSearchIdentifier");
    static inline const QString CVSearchRequestTermDidChangeNotification = QStringLiteral("CVSearchRequestTermDidChangeNotification");
    static inline const QString CVSearchRequestDidStartNotification = QStringLiteral("CVSearchRequestDidStartNotification");
    static inline const QString CVSearchRequestDidFindResultsNotification = QStringLiteral("CVSearchRequestDidFindResultsNotification");
    static inline const QString CVSearchRequestDidEndNotification = QStringLiteral("CVSearchRequestDidEndNotification");
    static inline const QString CVSearchRequestDidCancelNotification = QStringLiteral("CVSearchRequestDidCancelNotification");
    // Posted by the shell around a library switch.
    static inline const QString CVActiveLibraryWillChangeNotification = QStringLiteral("CVActiveLibraryWillChangeNotification");

    // The registered request, or null.
    static CVSearchRequest* searchRequestWithIdentifier(const QString& identifier);
    // A new request registered under identifier (replacing one registered there before).
    static CVSearchRequest* requestWithIdentifier(const QString& identifier);

    ~CVSearchRequest() override;
    QString className() const override { return QStringLiteral("CVSearchRequest"); }

    // The request's keyed archive (identifier, scopes and toggles; not the term, groups or results), and
    // a request decoded from one: registered under the archived identifier at once, its scopes set
    // without starting a search. Null for data that holds no request.
    QByteArray archivedData() const;
    static CVSearchRequest* requestWithArchivedData(const QByteArray& data);
    // Registers the archive coding (done by the two above).
    static void registerArchiveCoding();

    const QString& searchIdentifier() const { return m_identifier; }
    // Moves the request in the registry to the new identifier (an empty one leaves it unregistered).
    void setSearchIdentifier(const QString& identifier);
    int groupScope() const { return m_groupScope; }
    int contentScope() const { return m_contentScope; }
    bool searchName() const { return m_toggles[0]; }
    bool searchLabel() const { return m_toggles[1]; }
    bool searchTags() const { return m_toggles[2]; }
    bool searchComments() const { return m_toggles[3]; }
    bool searchContents() const { return m_toggles[4]; }
    const QString& searchTerm() const { return m_term; }
    const QList<CVGroup*>& selectedGroups() const { return m_selectedGroups; }
    const QSet<CVItem*>& foundItems() const { return m_foundItems; }

    void setGroupScope(int scope);
    void setContentScope(int scope);
    void setSearchName(bool on) { setToggle(0, on); }
    void setSearchLabel(bool on) { setToggle(1, on); }
    void setSearchTags(bool on) { setToggle(2, on); }
    void setSearchComments(bool on) { setToggle(3, on); }
    void setSearchContents(bool on) { setToggle(4, on); }
    // The content scope and the five toggles at once, restarting the search once when any of them changed
    // (a scope of 0 clears the toggles), as the scope bar changes them together.
    void setContentScopeAndToggles(int scope, const std::array<bool, 5>& toggles);
    void setSelectedGroups(const QList<CVGroup*>& groups);
    void setSearchTerm(const QString& term);

    // Why the term is not searched (too long, or nested too deeply): the search then finds nothing at
    // once; or Failed, once an index could not run the query (logged), so that a failure never reads as
    // "nothing found". None for a term that is searched, or none.
    platform::QueryTranslator::Problem searchTermProblem() const { return m_termProblem; }
    // The short note a search field shows for a problem, and the sentence that explains it; empty for none.
    static QString messageForProblem(platform::QueryTranslator::Problem problem);
    static QString descriptionForProblem(platform::QueryTranslator::Problem problem);

    // The indexes searched; the shared index manager when none is set.
    void setIndexManager(CVIndexManager* manager) { m_indexManager = manager; }
    // Whether the search is still running: its index leg, or its file-content leg (when contents are
    // searched) until the match of its last batch of files has been merged.
    bool isSearching() const { return m_searching; }
    // The context info of the file-content leg's match operations: a batch while the files are still
    // being searched, and the last one.
    static inline const QString GatheringProgressContext = QStringLiteral("CVSearchRequestGatheringProgress");
    static inline const QString FinishedGatheringContext = QStringLiteral("CVSearchRequestFinishedGathering");

    // The group scope as a test on an item of the main context, made from the groups searched now;
    // empty when nothing is filtered out.
    std::function<bool(CVItem*)> groupPredicate() const;

private:
    explicit CVSearchRequest(const QString& identifier);
    void setToggle(int which, bool on);
    void restartSearch(bool keepingResults = false);
    // The same search again because the indexes changed under it: the results stay shown while it runs,
    // the items it finds again are kept, new ones are added, and only at its end do the others go.
    void refreshSearch();
    void noteFound(CVItem* item);
    void clearFoundItems();
    void mergeItems(const QList<platform::ManagedObjectID>& ids, bool inProgress, quint64 generation);
    void mergePendingItems(quint64 generation);
    void mergeFileItems(const QSet<CVItem*>& items, bool finished, quint64 generation);
    void endIfBothLegsAreDone();
    void pruneFoundItems(const platform::Notification& notification);
    void removeFoundItems(const QList<CVItem*>& items);

    QString m_identifier;
    int m_groupScope = 0;
    int m_contentScope = 0;
    bool m_toggles[5] = {false, false, false, false, false};
    QString m_term;
    QList<CVGroup*> m_selectedGroups;
    QSet<CVItem*> m_foundItems;
    CVIndexManager* m_indexManager = nullptr;
    platform::OperationQueue m_queue{QStringLiteral("CVSearchRequest")};
    quint64 m_generation = 0;
    bool m_searching = false;
    bool m_indexLegDone = false;
    // Items the index leg delivered that are not merged yet, and whether its last delivery is among them.
    QList<platform::ManagedObjectID> m_pendingIDs;
    bool m_indexLegDelivered = false;
    bool m_mergeScheduled = false;
    static constexpr qsizetype MergeSliceSize = 1000;
    bool m_fileLegDone = false;
    // While a refresh runs: the items it found so far, which its end keeps.
    bool m_refreshing = false;
    QSet<CVItem*> m_refreshFound;
    platform::QueryTranslator::Problem m_termProblem = platform::QueryTranslator::Problem::None;
};
