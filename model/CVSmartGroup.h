#pragma once

#include "model/CVItemGroup.h"

#include "platform/store/Predicate.h"

#include <QSet>

#include <memory>

namespace platform {
class Notification;
class OperationQueue;
} // namespace platform

// A group whose members follow the user's rules (its rule set, entity "RuleSet"). The members are stored
// like those of any item group and recomputed in the background on the group's own serial queue: all
// items of the library group when the rules change, at library refresh and daily for rules on relative
// dates; after other saves only the saved items and the items of saved tags. Results are applied on the
// main thread.
//
// The rule set is stored as entities "RuleSet", "RuleValue" and "RuleGroupSetting". A save that touches the
// rules without changing what they say recomputes nothing wholly. Like the computed groups, a smart group
// collects its candidates from the change notices between saves, by key: an inserted item, an item that
// changed a key its rules read (hasChangedValueForKey; "folder" always; any change but "groups" when a rule
// reads no stored key, such as content), an item whose groups changed in a notice where a group of the scope
// (the library group when none is named) changed its members, and the items of a saved tag when a rule reads
// tags. The judging is behind CVSmartGroupEvaluationService: an evaluation is prepared on the main thread
// when a job is queued and run on the job's thread, reading the candidates through the store by ID ("self IN
// %@" with the rules and the scope, values bound), so no candidate is loaded for it. Results apply only the
// members that come and go. A deleted label takes the rules on it out of every smart group's rule set, and
// the user is told through the alert presenter ("CVSmartGroupDidRemoveRulesNotification" too). The
// relative-date groups are also judged again at once when the clock moves to another day or the time zone
// changes. metadataSearchScopes names the library folder and the directories of linked files, which
// CVFileChangeService answers.
class CVSmartGroup : public CVItemGroup {
public:
    // Posted (object: the group) when rules went with the labels they tested; the count under
    // RemovedRuleCountKey.
    static inline const QString CVSmartGroupDidRemoveRulesNotification = QStringLiteral("CVSmartGroupDidRemoveRulesNotification");
    static inline const QString RemovedRuleCountKey = QStringLiteral("count");

    CVSmartGroup();
    ~CVSmartGroup() override;

    // Also inserts a new, empty rule set.
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void didTurnIntoFault() override;
    bool canAcceptNewItems() const override;

    platform::ManagedObject* ruleSet() const;
    // Deletes the rule set it replaces; the save that follows recomputes the group.
    void setRuleSet(platform::ManagedObject* ruleSet);

    // Full recomputation over the library group's items: everything queued before is cancelled.
    void updateItems();
    // The main-thread result of an evaluation.
    void smartGroupUpdateOperationDidMatchItems(const QList<CVItem*>& matched, const QList<CVItem*>& failed);

    // Whether a rule compares with a relative date (in the last, in the next, yesterday, today).
    bool usesRelativeDates() const;
    // The items in the rule set's scope: the groups and folders of its group settings (with subfolders
    // and their nested groups where asked), the library group when none is named.
    platform::PredicatePtr groupPredicate() const;
    // The folders a search of the items' file contents looks in: the library folder and the directories
    // holding the files of linked items, each once, in no defined order.
    QStringList metadataSearchScopes() const;

    platform::OperationQueue* operationQueue() const { return m_operationQueue.get(); }

private:
    void startObserving();
    void stopObserving();
    void objectsDidChange(const platform::Notification& notification);
    void contextDidSave(const platform::Notification& notification);
    // The groups and folders of the scope, as groupPredicate reads them; when none is named, the library
    // group if libraryGroupWhenNone, else nothing.
    void scopeObjects(QList<CVGroup*>& groups, QList<CVFolder*>& folders, bool libraryGroupWhenNone) const;
    // Whether group (a group or folder) is one of the scope's, the library group when none is named.
    bool isInScope(CVGroup* group) const;
    // The item keys the rules and the scope read; false when a rule reads something that is no stored
    // key of an item (content, derived values), so no key can tell.
    bool keysRead(QSet<QString>& keys) const;
    void updateCandidates(const QList<CVItem*>& candidates);
    void tellRulesRemoved(int count);
    // What the rules and scope say, to tell a save that changes them from one that only touches them.
    QByteArray rulesSignature() const;
    platform::OperationQueue* queue();

    std::unique_ptr<platform::OperationQueue> m_operationQueue;
    bool m_observing = false;
    QByteArray m_rulesSignature;
    // The changed items since the last save that the rules or the scope may judge otherwise: changed
    // keys the rules read, or groups changed while a group of the scope changed its members. Items
    // that only came into or left other groups (a smart or computed group applying its result) are
    // not among them.
    QSet<CVItem*> m_itemsToCheck;
};
