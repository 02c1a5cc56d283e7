/*
 * Shows one search scope and writes the user's choice straight into the shared CVRuleGroupSetting.
 * A pick in the pop-up goes through setGroup to chooseGroup, which asks the owning group view
 * whether the group is allowed, stores it, refreshes the checkbox and then tells the view. The
 * plus and minus buttons only forward to that view, which creates and removes rows. The group view
 * has to be set before the setting, because the pop-up is filled from the view at the moment the
 * setting arrives and is not refilled when the view changes.
 */
#include "search/CVRuleGroupItemView.h"

#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "search/CVRuleGroupSetting.h"
#include "search/CVRuleGroupView.h"

#include <functional>

namespace {

QFont rowFont()
{
    return platform::TextAttributes::systemFont(12.0);
}

platform::Button* makeSmallButton(const QRectF& frame, const QString& title, QObject* target, const QString& action)
{
    auto* button = new platform::Button(frame);
    button->setBezelStyle(platform::ButtonCell::BezelStyle::RoundRect);
    button->setButtonType(platform::ButtonCell::ButtonType::MomentaryPushIn);
    button->setTitle(title);
    button->setFont(rowFont());
    button->setTarget(target);
    button->setAction(action);
    return button;
}

// Fits the icon into 16 by 16 and keeps its proportions, so a 32 by 16 image becomes 16 by 8. A
// null image gives an empty Image and skips the scaling.
platform::Image smallIcon(const QImage& image)
{
    return image.isNull() ? platform::Image() : platform::Image(image.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

CVRuleGroupItemView::CVRuleGroupItemView(const QRectF& frame)
    : platform::View(frame)
{
    m_searchLabel = platform::TextField::labelWithString(platform::localizedString(QStringLiteral("Search:")));
    m_searchLabel->setFrame(QRectF(8, 10, 56, 16));
    m_searchLabel->setFont(rowFont());
    m_searchLabel->setHidden(true);
    addSubview(m_searchLabel);
    m_groupPopup = new platform::PopUpButton(QRectF(65, 6, 197, 19), false);
    m_groupPopup->setBezelStyle(platform::ButtonCell::BezelStyle::RoundRect);
    m_groupPopup->setFont(rowFont());
    m_groupPopup->setTarget(this);
    // The action is given as text, so renaming setGroup without changing this string still
    // compiles. The same holds for the other controls below.
    m_groupPopup->setAction(QStringLiteral("setGroup:"));
    // Each item is enabled by whether the list allows its group (set when the menu is built).
    m_groupPopup->setAutoenablesItems(false);
    addSubview(m_groupPopup);
    m_subfolders = new platform::Button(QRectF(268, 6, 214, 18));
    m_subfolders->setButtonType(platform::ButtonCell::ButtonType::Switch);
    m_subfolders->setTitle(platform::localizedString(QStringLiteral("Include Subfolders and Groups")));
    m_subfolders->setFont(rowFont());
    m_subfolders->setTarget(this);
    m_subfolders->setAction(QStringLiteral("setSearchSubfolders:"));
    addSubview(m_subfolders);
    m_removeButton = makeSmallButton(QRectF(492, 6, 18, 19), QStringLiteral("\u2212"), this, QStringLiteral("removeGroup:"));
    addSubview(m_removeButton);
    m_addButton = makeSmallButton(QRectF(514, 6, 18, 19), QStringLiteral("+"), this, QStringLiteral("addGroup:"));
    addSubview(m_addButton);
    // Both buttons start disabled, in step with the false flags, until the group view calls
    // updateButtons.
    setCanAdd(false);
    setCanRemove(false);
}

CVRuleGroupItemView::~CVRuleGroupItemView() = default;

void CVRuleGroupItemView::drawRect(const QRectF& dirtyRect)
{
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context)
        return;
    // Rows stand at y = 32 * i + 1 with height 32, so y = 33 gives 33 / 32 = 1, an odd and
    // therefore grey row. The lower bound of 1.0 prevents a division by zero for a row without
    // height.
    const int row = int(frame().y() / std::max(1.0, frame().height()));
    context->fillRect(dirtyRect, row % 2 == 0 ? platform::Color::whiteColor() : platform::Color::calibratedWhite(0.94));
}

void CVRuleGroupItemView::setGroupSetting(const std::shared_ptr<CVRuleGroupSetting>& setting)
{
    m_groupSetting = setting;
    rebuildPopup();
    updateCheckbox();
}

// Fills the pop-up from nothing: the entire library first, a separator, then the groups as an
// indented tree. Without a setting, or with a null group, the entire library is ticked and
// selected; without a group view it is the sole choice.
void CVRuleGroupItemView::rebuildPopup()
{
    m_groupPopup->removeAllItems();
    CVGroup* current = m_groupSetting ? m_groupSetting->group() : nullptr;
    m_groupPopup->addItemWithTitle(platform::localizedString(QStringLiteral("Entire Library")));
    platform::MenuItem* library = m_groupPopup->lastItem();
    library->setImage(smallIcon(QImage(QStringLiteral(":/images/LibraryGroup.png"))));
    // An empty represented object marks the entire library; group items carry their CVGroup
    // instead, and setGroup tells them apart by that.
    library->setRepresentedObject(QVariant());
    library->setState(current ? 0 : 1);
    m_groupPopup->menu()->addItem(platform::MenuItem::separatorItem());
    int selected = 0;
    const CVGroup* edited = nullptr;
    // Held in a std::function so that the lambda can call itself. Each folder's children follow it
    // directly, one indentation level deeper, in the order orderedChildren gives.
    const std::function<void(CVGroup*, int)> add = [&](CVGroup* group, int level) {
        const QString name = group->name().isEmpty() ? platform::localizedString(QStringLiteral("Untitled Group")) : group->name();
        m_groupPopup->addItemWithTitle(name);
        platform::MenuItem* item = m_groupPopup->lastItem();
        item->setImage(smallIcon(group->iconImage()));
        item->setRepresentedObject(platform::fromObject(group));
        item->setIndentationLevel(level);
        item->setState(group == current ? 1 : 0);
        // What the list does not allow is shown but cannot be chosen.
        item->setEnabled(!m_groupView || m_groupView->groupItemViewCanSelectGroup(this, group));
        // The item was just appended, so its index is the count less one. If the current group is
        // not met anywhere in the tree, the selection stays at 0.
        if (group == current)
            selected = m_groupPopup->numberOfItems() - 1;
        if (auto* folder = dynamic_cast<CVFolder*>(group))
            for (CVGroup* child : folder->orderedChildren())
                add(child, level + 1);
    };
    (void)edited;
    if (m_groupView)
        for (CVGroup* group : m_groupView->topLevelGroups())
            add(group, 0);
    m_groupPopup->selectItemAtIndex(selected);
}

// The checkbox appears for folders alone and mirrors the flag in the setting; it keeps no state of
// its own that counts.
void CVRuleGroupItemView::updateCheckbox()
{
    const bool canSearch = m_groupSetting && m_groupSetting->canSearchSubfolders();
    m_subfolders->setHidden(!canSearch);
    m_subfolders->setState(m_groupSetting && m_groupSetting->searchSubfolders() ? 1 : 0);
}

// The flag is kept beside the button's enabled state because addGroup tests it again, so a call
// that does not come from the button obeys it too. Removal works the same way.
void CVRuleGroupItemView::setCanAdd(bool canAdd)
{
    m_canAdd = canAdd;
    m_addButton->setEnabled(canAdd);
}

void CVRuleGroupItemView::setCanRemove(bool canRemove)
{
    m_canRemove = canRemove;
    m_removeButton->setEnabled(canRemove);
}

void CVRuleGroupItemView::setShowSearchText(bool show)
{
    m_showSearchText = show;
    m_searchLabel->setHidden(!show);
}

void CVRuleGroupItemView::chooseGroup(CVGroup* group)
{
    if (!m_groupSetting)
        return;
    // Items got their enabled state when the menu was built, and other rows may have taken the
    // group since, so the view is asked again. On refusal the rebuild puts the selection back on
    // the group the setting still has.
    if (group && m_groupView && !m_groupView->groupItemViewCanSelectGroup(this, group)) {
        rebuildPopup();
        return;
    }
    // The setting has to change before the view is told, since the view works out its buttons from
    // the groups in the settings.
    m_groupSetting->setGroup(group);
    updateCheckbox();
    // For a null group the view rebuilds its rows and schedules this one for deletion, so this
    // call stays last.
    if (m_groupView)
        m_groupView->groupItemViewDidSelectGroup(this, group);
}

void CVRuleGroupItemView::setGroup(QObject*)
{
    platform::MenuItem* item = m_groupPopup->selectedItem();
    // An item whose object is no CVGroup ends up as null here, which chooseGroup takes as the
    // entire library.
    chooseGroup(item ? dynamic_cast<CVGroup*>(platform::toObject(item->representedObject())) : nullptr);
}

void CVRuleGroupItemView::setSearchSubfolders(QObject*)
{
    if (m_groupSetting && m_groupSetting->canSearchSubfolders())
        m_groupSetting->setSearchSubfolders(m_subfolders->state() != 0);
}

void CVRuleGroupItemView::addGroup(QObject*)
{
    if (m_groupView && m_canAdd)
        m_groupView->addGroupAfterItemView(this);
}

void CVRuleGroupItemView::removeGroup(QObject*)
{
    if (m_groupView && m_canRemove)
        m_groupView->removeGroupForItemView(this);
}
