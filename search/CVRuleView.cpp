/*
 * Keeps a column of row views in step with a rule set. Each row shares its CVRuleValue with the
 * set, while m_rows holds the display order. Adding and removing change the set first, then the
 * rows, and end in updateRemovability() and layoutRows(), which settle the buttons, positions and
 * height. The fields should be set before the rule set, because a default rule is made from the
 * first of them.
 */
#include "search/CVRuleView.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "search/CVRuleField.h"
#include "search/CVRuleItemView.h"
#include "search/CVRuleSet.h"

CVRuleView::CVRuleView(const QRectF& frame)
    : platform::View(frame)
{
}

CVRuleView::~CVRuleView() = default;

void CVRuleView::drawRect(const QRectF& dirtyRect)
{
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context)
        return;
    context->fillRect(dirtyRect, platform::Color::calibratedWhite(0.75));
    // The view is flipped, so y 0 is the top edge and this darker line runs along it.
    context->fillRect(QRectF(0, 0, bounds().width(), 1), platform::Color::calibratedWhite(0.55));
}

const CVRuleField* CVRuleView::fieldForKeyString(const QString& key) const
{
    for (const auto& field : m_fields)
        if (field->keyString() == key)
            return field.get();
    return nullptr;
}

void CVRuleView::setRuleSet(std::shared_ptr<CVRuleSet> ruleSet)
{
    if (!ruleSet) {
        ruleSet = std::make_shared<CVRuleSet>();
        // With no fields there is nothing to make a rule from, so the new set stays empty and no
        // row is built.
        if (!m_fields.isEmpty())
            ruleSet->addRuleValue(CVRuleValue::ruleValueForField(*m_fields.first()));
    }
    m_ruleSet = std::move(ruleSet);
    rebuildRows();
}

void CVRuleView::rebuildRows()
{
    for (CVRuleItemView* row : std::as_const(m_rows)) {
        row->removeFromSuperview();
        row->deleteLater();
    }
    m_rows.clear();
    if (!m_ruleSet)
        return;
    for (const auto& rule : m_ruleSet->ruleValues()) {
        // The count of rows made so far gives the position: the third row starts at y 65, which is
        // 32 * 2 + 1.
        auto* row = new CVRuleItemView(QRectF(1, 32.0 * double(m_rows.size()) + 1, CVRuleItemView::RowWidth, CVRuleItemView::RowHeight));
        // The row gets its view before its rule, so that the field pop-up is filled when the
        // rule's field is shown in it.
        row->setRuleView(this);
        row->setRuleValue(rule);
        addSubview(row);
        m_rows << row;
    }
    updateRemovability();
    layoutRows();
}

void CVRuleView::reloadRows()
{
    for (CVRuleItemView* row : std::as_const(m_rows))
        row->setRuleValue(row->ruleValue());
}

void CVRuleView::layoutRows()
{
    const double height = heightForRuleCount(m_rows.size());
    const double delta = height - frame().height();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setFrame(QRectF(1, 32.0 * i + 1, CVRuleItemView::RowWidth, CVRuleItemView::RowHeight));
    // Going from two rules to three raises the height from 66 to 98, a delta of 32. When a handler
    // is set, resizing is left to it and this view's frame is not touched here; without one the
    // view sets its own height.
    if (delta != 0 && heightDidChange)
        heightDidChange(delta);
    else if (delta != 0)
        setFrameSize(QSizeF(frame().width(), height));
    setNeedsDisplay();
}

void CVRuleView::updateRemovability()
{
    for (CVRuleItemView* row : std::as_const(m_rows)) {
        row->setShowsAddRemoveButtons(true);
        row->setCanRemove(m_rows.size() > 1);
    }
}

void CVRuleView::addRuleAfterItemView(CVRuleItemView* after)
{
    if (!m_ruleSet || m_fields.isEmpty())
        return;
    // The new rule goes last in the set, its row right below the pressed one.
    auto rule = CVRuleValue::ruleValueForField(*m_fields.first());
    m_ruleSet->addRuleValue(rule);
    // The pressed row's frame is only a starting place; layoutRows() moves each row to the slot
    // its index gives.
    auto* row = new CVRuleItemView(after ? after->frame() : QRectF(1, 1, CVRuleItemView::RowWidth, CVRuleItemView::RowHeight));
    row->setRuleView(this);
    row->setRuleValue(rule);
    addSubview(row);
    const qsizetype at = after ? m_rows.indexOf(after) + 1 : m_rows.size();
    m_rows.insert(at < 0 ? m_rows.size() : at, row);
    updateRemovability();
    layoutRows();
}

void CVRuleView::removeRuleForItemView(CVRuleItemView* row)
{
    // The last row is refused here as well, whatever state its remove button is in.
    if (!m_ruleSet || m_rows.size() <= 1 || !m_rows.contains(row))
        return;
    // The set compares shared pointers, not contents, so another rule with the same field and
    // value stays.
    m_ruleSet->removeRuleValue(row->ruleValue());
    m_rows.removeAll(row);
    row->removeFromSuperview();
    // Deletion waits for the event loop, so a call that came through one of the row's own methods
    // can still return into a live object.
    row->deleteLater();
    updateRemovability();
    layoutRows();
}

bool CVRuleView::commitEditing()
{
    for (CVRuleItemView* row : std::as_const(m_rows))
        if (!row->commitEditing())
            return false;
    return true;
}
