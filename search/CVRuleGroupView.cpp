/*
 * Keeps a column of scope rows in step with the group settings of a shared rule set. Setting a
 * rule set builds the rows; afterwards each row edits its own setting and reports back, and this
 * view decides which groups are free, which buttons work and how tall the list is. The library has
 * to be set before the rule set, since the rows fill their pop-ups while they are built. A change
 * to the rows or settings is followed by updateButtons, and by layoutRows when the number of rows
 * changes.
 */
#include "search/CVRuleGroupView.h"

#include "model/CVFolder.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVSmartGroup.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "search/CVRuleGroupItemView.h"
#include "search/CVRuleSet.h"
#include "search/CVSavedRuleGroupSetting.h"
#include "search/CVSavedRuleSet.h"
#include "util/StringExtensions.h"

#include <algorithm>
#include <functional>

CVRuleGroupView::CVRuleGroupView(const QRectF& frame)
    : platform::View(frame)
{
}

CVRuleGroupView::~CVRuleGroupView() = default;

void CVRuleGroupView::drawRect(const QRectF& dirtyRect)
{
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context)
        return;
    context->fillRect(dirtyRect, platform::Color::calibratedWhite(0.75));
    // The darker line, one point high, lies at the top edge because the view is flipped.
    context->fillRect(QRectF(0, 0, bounds().width(), 1), platform::Color::calibratedWhite(0.55));
}

void CVRuleGroupView::setRuleSet(std::shared_ptr<CVRuleSet> ruleSet)
{
    if (ruleSet == m_ruleSet)
        return;
    m_ruleSet = std::move(ruleSet);
    // A set without scope settings gets one with a null group, so there is a row to show and to
    // edit. This changes the rule set itself, not just the display.
    if (m_ruleSet && m_ruleSet->groupSettings().isEmpty())
        m_ruleSet->addGroupSetting(CVRuleGroupSetting::groupSettingWithGroup(nullptr));
    rebuildRows();
}

QList<CVGroup*> CVRuleGroupView::topLevelGroups() const
{
    QList<CVGroup*> groups;
    if (!m_library)
        return groups;
    // The edited group and deleted groups are left out here, at the top level. Inside folders the
    // pop-up still lists the edited group, but groupItemViewCanSelectGroup disables it.
    CVSmartGroup* edited = m_ruleSet ? m_ruleSet->smartGroup() : nullptr;
    for (CVGroup* group : m_library->groups()) {
        const int type = group->groupType();
        if ((type == CVItemGroupType || type == CVSmartGroupType || type == CVFolderGroupType) && group != edited && !group->isDeleted())
            groups << group;
    }
    // Names decide only between equal orders: (2, "a"), (1, "c"), (1, "b") becomes b, c, a.
    std::sort(groups.begin(), groups.end(), [](CVGroup* a, CVGroup* b) {
        if (a->groupOrder() != b->groupOrder())
            return a->groupOrder() < b->groupOrder();
        return HSExtensions::filenameCompare(a->name(), b->name()) < 0;
    });
    return groups;
}

bool CVRuleGroupView::groupIsUsed(CVGroup* group) const
{
    if (!m_ruleSet)
        return false;
    for (const auto& setting : m_ruleSet->groupSettings())
        if (setting->group() == group)
            return true;
    return false;
}

// Tries every top-level group before looking into any folder, then walks the folders depth first.
// With top level A and folder F holding B, the results are A, then F, then B as each one is taken.
CVGroup* CVRuleGroupView::nextPossibleGroup() const
{
    const QList<CVGroup*> topLevel = topLevelGroups();
    for (CVGroup* group : topLevel)
        if (!groupIsUsed(group))
            return group;
    CVSmartGroup* edited = m_ruleSet ? m_ruleSet->smartGroup() : nullptr;
    const std::function<CVGroup*(CVFolder*)> search = [&](CVFolder* folder) -> CVGroup* {
        for (CVGroup* child : folder->orderedChildren()) {
            if (child == edited)
                continue;
            // A free folder is returned itself; its children are looked at only once the folder is
            // in use.
            if (!groupIsUsed(child))
                return child;
            if (auto* subfolder = dynamic_cast<CVFolder*>(child))
                if (CVGroup* found = search(subfolder))
                    return found;
        }
        return nullptr;
    };
    for (CVGroup* group : topLevel)
        if (auto* folder = dynamic_cast<CVFolder*>(group))
            if (CVGroup* found = search(folder))
                return found;
    return nullptr;
}

bool CVRuleGroupView::groupItemViewCanSelectGroup(CVRuleGroupItemView* row, CVGroup* group) const
{
    // The entire library can be picked in any row, because picking it replaces all the other rows.
    if (!group)
        return true;
    CVSmartGroup* edited = m_ruleSet ? m_ruleSet->smartGroup() : nullptr;
    if (edited && group == edited)
        return false;
    // A smart group that searches the one being edited would search itself through it.
    if (auto* smart = dynamic_cast<CVSmartGroup*>(group); smart && edited)
        for (platform::ManagedObject* setting : CVSavedRuleSet::groupSettings(smart->ruleSet()))
            if (CVSavedRuleGroupSetting::group(setting) == edited)
                return false;
    // The row's own setting is passed over, so its present group stays selectable. With rows on A
    // and B, the first may keep A but not take B. A null row makes every setting count.
    if (m_ruleSet)
        for (const auto& setting : m_ruleSet->groupSettings())
            if (setting->group() == group && (!row || setting != row->groupSetting()))
                return false;
    return true;
}

void CVRuleGroupView::rebuildRows()
{
    for (CVRuleGroupItemView* row : std::as_const(m_rows)) {
        row->removeFromSuperview();
        // Deletion is deferred because this can run inside a call made by the row itself:
        // chooseGroup leads to groupItemViewDidSelectGroup and from there to here.
        row->deleteLater();
    }
    m_rows.clear();
    if (!m_ruleSet)
        return;
    for (const auto& setting : m_ruleSet->groupSettings()) {
        auto* row = new CVRuleGroupItemView(QRectF(1, 32.0 * double(m_rows.size()) + 1, 540, 32));
        // The view goes in before the setting, as setGroupSetting at once asks it for the groups
        // to list.
        row->setGroupView(this);
        row->setGroupSetting(setting);
        addSubview(row);
        m_rows << row;
    }
    updateButtons();
    layoutRows();
}

void CVRuleGroupView::updateButtons()
{
    // A lone row on the entire library already covers every group, so adding another is refused.
    // The last remaining row cannot be removed.
    const bool single = m_rows.size() == 1 && m_ruleSet && !m_ruleSet->groupSettings().isEmpty() && !m_ruleSet->groupSettings().first()->group();
    const bool canAdd = !single && nextPossibleGroup() != nullptr;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setCanAdd(canAdd);
        m_rows[i]->setCanRemove(m_rows.size() > 1);
        m_rows[i]->setShowSearchText(i == 0);
    }
}

void CVRuleGroupView::layoutRows()
{
    // Three rows need 32 * 3 + 2 = 98 points. If the frame is 66 high, delta is 32; after a
    // removal it is negative.
    const double height = heightForSettingCount(m_rows.size());
    const double delta = height - frame().height();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setFrame(QRectF(1, 32.0 * i + 1, 540, 32));
    // With a callback set, the resizing is left to its owner and the frame is not touched here.
    // Without one the view sets its own height.
    if (delta != 0 && heightDidChange)
        heightDidChange(delta);
    else if (delta != 0)
        setFrameSize(QSizeF(frame().width(), height));
    setNeedsDisplay();
}

void CVRuleGroupView::groupItemViewDidSelectGroup(CVRuleGroupItemView* row, CVGroup* group)
{
    if (!m_ruleSet)
        return;
    if (!group) {
        // The entire library alone.
        m_ruleSet->setGroupSettings({row->groupSetting()});
        rebuildRows();
        return;
    }
    updateButtons();
}

void CVRuleGroupView::addGroupAfterItemView(CVRuleGroupItemView* after)
{
    CVGroup* next = nextPossibleGroup();
    if (!m_ruleSet || !next)
        return;
    auto setting = CVRuleGroupSetting::groupSettingWithGroup(next);
    m_ruleSet->addGroupSetting(setting);
    // The new row starts on top of the one it follows; layoutRows then gives it its real place.
    auto* row = new CVRuleGroupItemView(after ? after->frame() : QRectF(1, 1, 540, 32));
    row->setGroupView(this);
    row->setGroupSetting(setting);
    addSubview(row);
    // A row that is not in the list has index -1, which makes this 0 and sends the new row to the
    // end. Otherwise it goes directly below the given row.
    const qsizetype at = after ? m_rows.indexOf(after) + 1 : m_rows.size();
    m_rows.insert(at <= 0 ? m_rows.size() : at, row);
    updateButtons();
    layoutRows();
}

void CVRuleGroupView::removeGroupForItemView(CVRuleGroupItemView* row)
{
    if (!m_ruleSet || m_rows.size() <= 1 || !m_rows.contains(row))
        return;
    // The setting leaves the rule set before the buttons are updated, because nextPossibleGroup
    // can then offer its group again.
    m_ruleSet->removeGroupSetting(row->groupSetting());
    m_rows.removeAll(row);
    row->removeFromSuperview();
    row->deleteLater();
    updateButtons();
    layoutRows();
}
