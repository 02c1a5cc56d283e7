#pragma once

#include "platform/ui/table/OutlineView.h"
#include "util/ui/CVOutlineViewDelegate.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Timer;
}

// The outline of the program's source lists. It turns keys (Delete, Return, Enter, space), context clicks,
// find commands, Escape during an edit and the phases of drags into calls on its delegate, redraws chosen
// rows every quarter second while work runs for them, and plays the disappearing-item effect over rows
// being removed.
//
// Delete, Return, Enter and space are taken whether the delegate acts or not; a context click selects an
// unselected row the delegate allows. Escape during an edit drops it (the data source's value returns) or, in
// a bound outline, goes to the delegate when it discards edits; either way nothing is written. Rows animate
// through identifiers the delegate resolves to items, each on a repeating 0.25 s timer that reloads the row.
// The delete effect's completion runs exactly once: when the effect has played, or earlier when the effect or
// the outline goes away, whatever reloads meanwhile.
class CVOutlineView : public platform::OutlineView {
    Q_OBJECT

public:
    static constexpr double AnimationInterval = 0.25;

    explicit CVOutlineView(QWidget* parent = nullptr);
    ~CVOutlineView() override;

    CVOutlineViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVOutlineViewDelegate* delegate);

    // Keys as the outline sees them; answers whether the key was taken (the rest goes to the standard
    // handling). Subclasses add keys of their own and pass the others on.
    virtual bool keyDown(const platform::Event& event);
    platform::Menu* menuForEvent(const platform::Event& event) override;
    Q_INVOKABLE void performFindPanelAction(QObject* sender);
    // Escape: while a cell is edited, drops the edit (the data source's value returns) or lets the delegate
    // discard it; ignored otherwise.
    Q_INVOKABLE void cancelOperation(QObject* sender);
    bool inLiveResize() const { return false; }

    // Row animation by an identifier the delegate resolves to an item: a repeating timer reloads the item
    // while it runs; stopping reloads it once more.
    void startAnimationForItemWithIdentifier(const QVariant& identifier);
    void stopAnimationForItemWithIdentifier(const QVariant& identifier);
    bool isAnimatingItemWithIdentifier(const QVariant& identifier) const;
    QVariantList animatedIdentifiers() const;

    // The disappearing-item effect over the selected rows, or over rows; didEnd runs once when it has
    // played, also when the outline is reloaded meanwhile, and at the latest when the outline or the effect
    // goes away first.
    void showDeleteAnimation(std::function<void()> didEnd);
    void showDeleteAnimationForRows(const QList<qsizetype>& rows, std::function<void()> didEnd);
    // Where the effect of rows plays, in screen coordinates.
    QPoint deleteAnimationPointForRows(const QList<qsizetype>& rows) const;
    int pendingDeleteAnimations() const { return int(m_pendingDeletes.size()); }

    unsigned draggingEntered(const platform::DraggingInfo& info) override;
    void draggingExited() override;
    void concludeDragOperation(const platform::DraggingInfo& info) override;
    QImage dragImageForRows(const QList<qsizetype>& rows, QPointF& offset) override;
    void draggedImageEndedAt(const QImage& image, const QPoint& endImage, const QPoint& startImage, unsigned operation) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    struct AnimatedItem {
        QVariant identifier;
        std::shared_ptr<platform::Timer> timer;
    };
    struct PendingDelete {
        quint64 id;
        std::function<void()> didEnd;
    };
    void animateCellForItem(const QVariant& identifier);
    void reloadItemWithIdentifier(const QVariant& identifier);
    void finishDeleteAnimation(quint64 id);

    CVOutlineViewDelegate* m_delegate = nullptr;
    std::vector<AnimatedItem> m_animatedItems;
    std::vector<PendingDelete> m_pendingDeletes;
    quint64 m_nextDeleteId = 1;
    QWidget* m_editor = nullptr;
};
