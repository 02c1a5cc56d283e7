#pragma once

#include "model/CVComputedItemGroup.h"

// The group of every item of one item type outside the trash. Its fixed identifier follows the item type,
// so it is stored again whenever the type is set. Removing it from the source list hides it.
//
// The hidden flag posts CVItemTypeGroupVisibilityDidChangeNotification; hidden groups still recompute. The
// group answers drops of dragged items (dragOperationForItems).
class CVItemTypeGroup : public CVComputedItemGroup {
public:
    // Posted with the group as object when it is hidden or shown again.
    static inline const QString CVItemTypeGroupVisibilityDidChangeNotification =
        QStringLiteral("CVItemTypeGroupVisibilityDidChangeNotification");

    CVItemTypeGroup();
    ~CVItemTypeGroup() override;

    void awakeFromInsert() override;
    // The fixed identifier of the group's item type; null while no type is set.
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;

    // "Notes" ... "Web Pages"; nothing outside the seven types.
    QString name() const override;
    QString defaultIconImageName() const override;
    // 400 plus the item type.
    int groupOrder() const override;
    bool canEditName() const override;
    bool canEditIconImage() const override;
    bool canAcceptNewItems() const override;

    int itemType() const;
    void setItemType(int itemType);
    // What a drop of these dragged items (read from the pasteboard's items type by the caller) may do: move
    // when every item lies in a folder and has the group's type, or is a PDF moving between the
    // documents and the web pages; none otherwise. No items answers move.
    int dragOperationForItems(const QList<CVItem*>& items) const;

    // Whether the groups list leaves the group out. A hidden group still follows its items.
    bool hidden() const;
    void setHidden(bool hidden);

    // Members: the items of the group's type that lie in the library group (so outside the trash).
    QString memberPredicateFormat() const override;
    QVariantList memberPredicateArguments() const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;
    // An item whose type changed, or that moved into or out of the trash; the items of a folder moved
    // into or out of the trash.
    bool isCandidate(CVItem* item) const override;
    void collectOtherCandidates(platform::ManagedObject* object, QSet<CVItem*>& candidates) const override;
};
