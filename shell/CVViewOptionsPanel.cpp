/*
 * Builds a small settings window with two tabs, each showing one of two option views, and ties its
 * controls to the user defaults. makeWindow() creates the pages and option views detached, and
 * awakeFromNib() then attaches the first ones and starts the observers. From then on a change of
 * visible source or preview orientation swaps option views through showOptionView(), and a tab
 * click swaps pages in switchViews(); resizeWindowForPage() fits the window to the result. Edits
 * reach the defaults through takeValueFromControl(), and stored values come back through bindings
 * or, for pop-ups, through observers.
 */
#include "shell/CVViewOptionsPanel.h"

#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "platform/binding/Binding.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/cell/ButtonCell.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/SegmentedControl.h"
#include "platform/ui/control/Slider.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Panel.h"

#include <algorithm>

using namespace platform;

namespace {

// The content height is the tab strip, both page margins and the option view, so it is 32 + 10 +
// 14 = 56 while no option view is shown.
constexpr double WindowWidth = 300;
constexpr double TabControlHeight = 32;
constexpr double PageTopMargin = 10;
constexpr double PageBottomMargin = 14;
constexpr double Margin = 16;

// Option views lay their rows out from the top.
class OptionView : public View {
public:
    // The height stays 0 until finishOptionView() sets it. The flexible margin below keeps the
    // view against the top of its holder when the holder grows.
    OptionView() : View(QRectF(0, 0, WindowWidth, 0)) { setAutoresizingMask(View::WidthSizable | View::MinYMargin); }
    bool isFlipped() const override { return true; }
};

UserDefaultsController& sharedValues() { return UserDefaultsController::sharedUserDefaultsController(); }

qint64 integerSetting(const QString& key) { return UserDefaults::standardUserDefaults().integerForKey(key); }

} // namespace

// These strings become part of defaults keys, so renaming one leaves the choice stored under the
// old name unread.
QStringList CVViewOptionsPanel::listColumnIdentifiers()
{
    return {QStringLiteral("Kind"),   QStringLiteral("DateCreated"), QStringLiteral("DateModified"),
            QStringLiteral("DateAdded"), QStringLiteral("Size"),     QStringLiteral("Rating"),
            QStringLiteral("Label"),  QStringLiteral("Tags"),        QStringLiteral("Comments")};
}

// For example, "DateAdded" gives "ShowDateAddedColumn".
QString CVViewOptionsPanel::columnKeyForIdentifier(const QString& identifier)
{
    return QStringLiteral("Show%1Column").arg(identifier);
}

// The settings that have a control in this window: eleven fixed keys and nine column keys. The
// visible source and the preview orientation are left out, because the window follows them but has
// no control for them.
QStringList CVViewOptionsPanel::settingKeys()
{
    QStringList keys = {CVShowGroupItemCountsKey, CVGroupsIconSizeModeKey,  CVShowTagItemCountsKey,   CVTagsSortOrderKey,
                        CVShowSystemTagsKey,      CVShowTrashTagsKey,       CVTagItemsDisplayModeKey, CVListIconSizeKey,
                        CVShowLabelColorsKey,     CVThumbnailsIconSizeKey,  CVThumbnailsAdditionalInfoKey};
    for (const QString& identifier : listColumnIdentifiers())
        keys.append(columnKeyForIdentifier(identifier));
    return keys;
}

CVViewOptionsPanel::CVViewOptionsPanel() { setWindowFrameAutosaveName(CVViewOptionsFrameAutosaveName); }

CVViewOptionsPanel::~CVViewOptionsPanel()
{
    // The callbacks capture this and the pop-ups, so the observers go before any view is deleted.
    m_visibleSourceObserver.reset();
    m_previewOrientationObserver.reset();
    m_popUpObservers.clear();
    unbindAll(this);
    // A page or option view that is swapped out has no parent to delete it, so it is deleted here;
    // one with a parent is left to that parent. A QPointer turns null when its view dies, so a
    // view that went with an earlier one is skipped.
    for (const QPointer<View>& view : m_ownedViews)
        if (view && !view->parent())
            delete view.data();
}

// The table is built once, on the first call, on top of the WindowController entries. "library"
// has only a getter, and the const_cast is there because library() stores what it finds.
const KeyValueAccessors* CVViewOptionsPanel::accessors() const
{
    static const Accessors<CVViewOptionsPanel> table =
        Accessors<CVViewOptionsPanel>(WindowController::accessors())
            .property(QStringLiteral("selectedView"), &CVViewOptionsPanel::selectedView, &CVViewOptionsPanel::setSelectedView)
            .value(QStringLiteral("library"), [](const CVViewOptionsPanel* panel) {
                return fromObject(const_cast<CVViewOptionsPanel*>(panel)->library());
            });
    return &table;
}

// Keeps the first library the manager returns. While the answer is null nothing is kept, and the
// next call asks again.
CVLibrary* CVViewOptionsPanel::library()
{
    if (!m_library)
        m_library = CVLibraryManager::sharedManager().library();
    return m_library;
}

// Records the tab number, 0 for the source page and 1 for the items page. It does not swap pages
// or resize the window itself; switchViews() does both.
void CVViewOptionsPanel::setSelectedView(int view)
{
    changeValue(m_selectedView, view, QStringLiteral("selectedView"));
}

// -- The layout

void CVViewOptionsPanel::windowWillLoad()
{
    // Asked before the window takes its autosave name, which saves its frame from then on.
    m_hadSavedFrame = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("NSWindow Frame ") + CVViewOptionsFrameAutosaveName).isValid();
}

// Nothing but the tab control and the clip view goes into the window here. With a content height
// of 56 the tab control sits at y = 56 - 32 + 4 = 28 and is 24 high, which leaves 4 free above and
// below it in its strip.
std::unique_ptr<Window> CVViewOptionsPanel::makeWindow()
{
    // As small as the empty pages: the window grows to its option view when it is set up.
    auto panel = std::make_unique<Panel>(QRectF(0, 0, WindowWidth, TabControlHeight + PageTopMargin + PageBottomMargin));
    panel->setTitle(localizedString("View Options"));
    View* content = panel->contentView();
    const double height = content->bounds().height();

    m_tabControl = new SegmentedControl(QRectF(50, height - TabControlHeight + 4, WindowWidth - 100, 24));
    m_tabControl->setSegmentCount(2);
    m_tabControl->setLabel(localizedString("Source"), 0);
    m_tabControl->setLabel(localizedString("Items"), 1);
    // The segments share the control's 200 points: 200 / 2 - 1 = 99 each.
    m_tabControl->setWidth((WindowWidth - 100) / 2 - 1, 0);
    m_tabControl->setWidth((WindowWidth - 100) / 2 - 1, 1);
    m_tabControl->setSelectedSegment(0);
    m_tabControl->setTarget(this);
    m_tabControl->setAction(QStringLiteral("switchViews:"));
    m_tabControl->setAutoresizingMask(View::MinXMargin | View::MaxXMargin | View::MinYMargin);
    content->addSubview(m_tabControl);

    m_contentClipView = new View(QRectF(0, 0, WindowWidth, height - TabControlHeight));
    m_contentClipView->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    content->addSubview(m_contentClipView);

    // The two pages: a holder of the option view between the page's margins.
    for (auto [page, holder] : {std::pair{&m_sourceView, &m_sourceContentView}, std::pair{&m_itemsView, &m_itemsContentView}}) {
        *page = new View(QRectF(0, 0, WindowWidth, PageTopMargin + PageBottomMargin));
        (*page)->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
        *holder = new View(QRectF(0, PageBottomMargin, WindowWidth, 0));
        (*holder)->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
        (*page)->addSubview(*holder);
        // Pages and option views move in and out of the view tree, so they are listed for the
        // destructor. The holders stay subviews of their pages and need no entry.
        m_ownedViews.append(*page);
    }
    m_groupsView = makeGroupsView();
    m_tagsView = makeTagsView();
    m_landscapeView = makeLandscapeView();
    m_portraitView = makePortraitView();
    for (View* view : {m_groupsView, m_tagsView, m_landscapeView, m_portraitView})
        m_ownedViews.append(view);
    return panel;
}

// Adds a row to the option view in m_building at m_buildingTop, as the other add methods do, so
// both must be set beforehand. The row takes 24: 18 for the checkbox and 6 of gap.
Control* CVViewOptionsPanel::addCheckbox(const QString& title, const QString& key, bool absentValue)
{
    auto* checkbox = new Button(QRectF(Margin, m_buildingTop, WindowWidth - 2 * Margin, 18));
    checkbox->setButtonType(ButtonCell::ButtonType::Switch);
    checkbox->setTitle(title);
    checkbox->setAutoresizingMask(View::WidthSizable);
    m_building->addSubview(checkbox);
    m_buildingTop += 24;
    bindControl(checkbox, key, absentValue ? 1 : 0);
    return checkbox;
}

// Each choice pairs a title with the number stored for it, which is kept as the item's tag. Titles
// and order can change freely, but a changed number gives a new meaning to values already stored.
PopUpButton* CVViewOptionsPanel::addPopUp(const QString& key, const QList<QPair<QString, int>>& choices)
{
    auto* popUp = new PopUpButton(QRectF(Margin, m_buildingTop, WindowWidth - 2 * Margin, 26));
    for (qsizetype index = 0; index < choices.size(); ++index) {
        popUp->addItemWithTitle(choices[index].first);
        popUp->itemAtIndex(int(index))->setTag(choices[index].second);
    }
    popUp->setAutoresizingMask(View::WidthSizable);
    popUp->setTarget(this);
    popUp->setAction(QStringLiteral("takeValueFromControl:"));
    m_building->addSubview(popUp);
    m_buildingTop += 32;
    // A pop-up gets no binding and so does not pass through bindControl(); it is entered here so
    // that controlForKey() finds it too.
    m_controls.append({popUp, key, m_building});
    // A popup stands for its setting by the tags of its items, so it follows the setting itself.
    m_taggedPopUps.append({popUp, key});
    m_popUpObservers.append(std::make_shared<FunctionObserver>(
        &sharedValues(), UserDefaultsController::keyPathForKey(key), ObservingOptions{},
        [this, popUp, key](const QString&, Object*, const KeyValueChange&) { showChoiceOfPopUp(popUp, key); }));
    // The observer handles later changes; the choice already stored is shown here, once the items
    // have tags to match.
    showChoiceOfPopUp(popUp, key);
    return popUp;
}

// The limits are set before bindControl(), so the binding meets a slider that already has its
// final range.
Slider* CVViewOptionsPanel::addSlider(const QString& key, double minimum, double maximum, double absentValue)
{
    auto* slider = new Slider(QRectF(Margin, m_buildingTop, WindowWidth - 2 * Margin, 22));
    slider->setMinValue(minimum);
    slider->setMaxValue(maximum);
    slider->setAutoresizingMask(View::WidthSizable);
    m_building->addSubview(slider);
    m_buildingTop += 28;
    bindControl(slider, key, absentValue);
    return slider;
}

// Ties a control to its setting in both directions: the binding shows the stored value, or
// absentValue while there is none, and the action sends edits to takeValueFromControl(), which
// writes them through the same binding.
void CVViewOptionsPanel::bindControl(Control* control, const QString& key, const QVariant& absentValue)
{
    control->setTarget(this);
    control->setAction(QStringLiteral("takeValueFromControl:"));
    bind(control, BindingName::Value, &sharedValues(), UserDefaultsController::keyPathForKey(key),
         {{BindingOption::NullPlaceholder, absentValue}});
    m_controls.append({control, key, m_building});
}

namespace {

// Moves the caller's row position on through the reference: 17 for the text and 2 of gap, which
// keeps a label close to the control below it.
void addLabel(View* view, double& top, const QString& text)
{
    TextField* label = TextField::labelWithString(text);
    label->setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    label->setFrame(QRectF(Margin, top, WindowWidth - 2 * Margin, 17));
    label->setAutoresizingMask(View::WidthSizable);
    view->addSubview(label);
    top += 19;
}

// The position after the last row becomes the view's height, from which resizeWindowForPage()
// later works out the window's.
void finishOptionView(View* view, double top) { view->setFrameSize(QSizeF(WindowWidth, top)); }

} // namespace

// The row position goes 4, 28, 47, 79, so this option view is 79 high.
View* CVViewOptionsPanel::makeGroupsView()
{
    m_building = new OptionView;
    m_buildingTop = 4;
    addCheckbox(localizedString("Show item counts"), CVShowGroupItemCountsKey, true);
    addLabel(m_building, m_buildingTop, localizedString("Row size:"));
    addPopUp(CVGroupsIconSizeModeKey, {{localizedString("Small"), 0}, {localizedString("Large"), 1}});
    finishOptionView(m_building, m_buildingTop);
    return m_building;
}

// Three checkboxes, two labels and two pop-ups make this view 4 + 72 + 38 + 64 = 178 high, so
// switching from the groups options makes the window 99 taller.
View* CVViewOptionsPanel::makeTagsView()
{
    m_building = new OptionView;
    m_buildingTop = 4;
    addCheckbox(localizedString("Show item counts"), CVShowTagItemCountsKey, true);
    addCheckbox(localizedString("Show system tags"), CVShowSystemTagsKey, false);
    addCheckbox(localizedString("Count items in the trash"), CVShowTrashTagsKey, false);
    addLabel(m_building, m_buildingTop, localizedString("Sort tags by:"));
    addPopUp(CVTagsSortOrderKey, {{localizedString("Name"), 0}, {localizedString("Item Count"), 1}, {localizedString("Type"), 2}});
    addLabel(m_building, m_buildingTop, localizedString("With several tags selected, show:"));
    addPopUp(CVTagItemsDisplayModeKey, {{localizedString("Items with any of the tags"), 0}, {localizedString("Items with all of the tags"), 1}});
    finishOptionView(m_building, m_buildingTop);
    return m_building;
}

View* CVViewOptionsPanel::makeLandscapeView()
{
    m_building = new OptionView;
    m_buildingTop = 4;
    addLabel(m_building, m_buildingTop, localizedString("Icon size:"));
    m_landscapeIconSizeSlider = addSlider(CVListIconSizeKey, 16, 128, 16);
    addCheckbox(localizedString("Show label colors"), CVShowLabelColorsKey, true);
    addLabel(m_building, m_buildingTop, localizedString("Show columns:"));
    // Titles are matched to listColumnIdentifiers() by index, so both lists need the same order
    // and length; with a title missing, titles[index] would run past the end.
    const QStringList titles = {localizedString("Kind"),          localizedString("Date Created"), localizedString("Date Modified"),
                                localizedString("Date Added"),    localizedString("Size"),         localizedString("Rating"),
                                localizedString("Label"),         localizedString("Tags"),         localizedString("Comments")};
    const QStringList identifiers = listColumnIdentifiers();
    // A column without its setting is shown, except the creation date's.
    for (qsizetype index = 0; index < identifiers.size(); ++index)
        addCheckbox(titles[index], columnKeyForIdentifier(identifiers[index]), identifiers[index] != QLatin1String("DateCreated"));
    finishOptionView(m_building, m_buildingTop);
    return m_building;
}

View* CVViewOptionsPanel::makePortraitView()
{
    m_building = new OptionView;
    m_buildingTop = 4;
    addLabel(m_building, m_buildingTop, localizedString("Icon size:"));
    m_portraitIconSizeSlider = addSlider(CVThumbnailsIconSizeKey, 32, 128, 48);
    addLabel(m_building, m_buildingTop, localizedString("Show under each thumbnail:"));
    // Tags and positions differ in this list, as no item has tag 1: "Kind" is at index 1 but
    // stores 2.
    addPopUp(CVThumbnailsAdditionalInfoKey, {{localizedString("The Sort Key"), 0},
                                             {localizedString("Kind"), 2},
                                             {localizedString("Label"), 3},
                                             {localizedString("Rating"), 4},
                                             {localizedString("Tags"), 5},
                                             {localizedString("Comments"), 6}});
    // The landscape options have a checkbox for this key as well. Both are bound to the one
    // setting, so a change made in one view applies to the other.
    addCheckbox(localizedString("Show label colors"), CVShowLabelColorsKey, true);
    finishOptionView(m_building, m_buildingTop);
    return m_building;
}

// Needs the views made by makeWindow(). They are attached before the first show call, because
// resizeWindowForPage() lays out a page only when it is in the clip view. The items page stays out
// until its tab is chosen.
void CVViewOptionsPanel::awakeFromNib()
{
    Window* panel = window();
    // 1. A window opened for the first time is centred; later it opens where it was left.
    if (!m_hadSavedFrame)
        panel->center();
    // 3. The option views chosen by the settings, at the top of their holders.
    View* source = integerSetting(CVVisibleSourceKey) != 0 ? m_tagsView : m_groupsView;
    View* items = integerSetting(CVPreviewOrientationKey) != 0 ? m_portraitView : m_landscapeView;
    for (auto [view, holder] : {std::pair{source, m_sourceContentView}, std::pair{items, m_itemsContentView}}) {
        holder->addSubview(view);
        // The holders are still 0 high, so the 79-high groups view gets y = -79 for now;
        // resizeWindowForPage() places it again once its page has a real size.
        view->setFrame(QRectF(0, holder->bounds().height() - view->frame().height(), holder->bounds().width(), view->frame().height()));
    }
    // 4. The source page at the top of the clip view.
    const QRectF clip = m_contentClipView->bounds();
    m_contentClipView->addSubview(m_sourceView);
    m_sourceView->setFrame(QRectF(0, clip.y() + clip.height() - m_sourceView->frame().height(), clip.width(), m_sourceView->frame().height()));
    // 5. The icon sizes follow the sliders while they are dragged.
    m_landscapeIconSizeSlider->setContinuous(true);
    m_portraitIconSizeSlider->setContinuous(true);
    // 6. The window fits the source options.
    if (integerSetting(CVVisibleSourceKey) != 0)
        showTagsOptions();
    else
        showGroupsOptions();
    // 7. The window follows the library window's list and layout.
    m_visibleSourceObserver = std::make_unique<FunctionObserver>(
        &sharedValues(), UserDefaultsController::keyPathForKey(CVVisibleSourceKey), ObservingOptions{},
        [this](const QString&, Object*, const KeyValueChange&) {
            // The setting is read anew instead of being taken from the change record, so the view
            // matches what is stored when the callback runs.
            if (integerSetting(CVVisibleSourceKey) != 0)
                showTagsOptions();
            else
                showGroupsOptions();
        });
    m_previewOrientationObserver = std::make_unique<FunctionObserver>(
        &sharedValues(), UserDefaultsController::keyPathForKey(CVPreviewOrientationKey), ObservingOptions{},
        [this](const QString&, Object*, const KeyValueChange&) {
            if (integerSetting(CVPreviewOrientationKey) == 1)
                showPortraitOptions();
            else
                showLandscapeOptions();
        });
}

// -- Swapping option views

void CVViewOptionsPanel::showGroupsOptions() { showOptionView(m_groupsView, m_tagsView, m_sourceContentView, m_sourceView, 0); }

void CVViewOptionsPanel::showTagsOptions() { showOptionView(m_tagsView, m_groupsView, m_sourceContentView, m_sourceView, 0); }

void CVViewOptionsPanel::showLandscapeOptions() { showOptionView(m_landscapeView, m_portraitView, m_itemsContentView, m_itemsView, 1); }

void CVViewOptionsPanel::showPortraitOptions() { showOptionView(m_portraitView, m_landscapeView, m_itemsContentView, m_itemsView, 1); }

// Puts one of two option views that share a holder in place of the other. Called for the view
// already there, it just positions it again. When the page belongs to the tab that is not
// selected, the window keeps its size, and switchViews() fits it once that tab is chosen.
void CVViewOptionsPanel::showOptionView(View* view, View* other, View* holder, View* page, int tab)
{
    if (other->superview() == holder)
        other->removeFromSuperview();
    if (view->superview() != holder)
        holder->addSubview(view);
    const QRectF frame = view->frame();
    // y counts upward from the holder's bottom, so this lines up the top edges: a 178-high view in
    // a 79-high holder gets y = -99 until the holder grows.
    view->setFrame(QRectF(frame.x(), holder->bounds().height() - frame.height(), frame.width(), frame.height()));
    if (m_selectedView == tab)
        resizeWindowForPage(page, holder, view);
}

// Fits the window to an option view, then lays out the page, its holder and the option view from
// the clip view's new size. The option view's height is the input and is never changed here; the
// other heights follow from it.
void CVViewOptionsPanel::resizeWindowForPage(View* page, View* holder, View* optionView)
{
    Window* panel = window();
    // Page minus holder leaves the two margins, 24, whatever size the page has at the moment. For
    // the groups options that gives 24 + 79 + 32 = 135.
    const double height = page->frame().height() - holder->frame().height() + optionView->frame().height() + TabControlHeight;
    const QRectF frame = panel->frame();
    const QRectF content = panel->contentRectForFrameRect(frame);
    QRectF next = panel->frameRectForContentRect(QRectF(content.x(), content.y(), content.width(), height));
    // Keeps the window's upper edge in place while its height changes: a frame at y = 400 that
    // goes from 157 to 256 high moves to 400 + 157 - 256 = 301, and its top stays at 557.
    next.moveTop(frame.y() + frame.height() - next.height());
    if (next != frame)
        panel->setFrame(next, true, panel->isVisible());
    // The page fills the clip view and its holder holds the option view, whatever sizes they had.
    if (page->superview() == m_contentClipView) {
        const QRectF clip = m_contentClipView->bounds();
        page->setFrame(clip);
        // With a clip view 103 high the holder gets 103 - 10 - 14 = 79. The lower bound of 0
        // avoids a negative height when the clip view is smaller than the margins.
        holder->setFrame(QRectF(0, PageBottomMargin, clip.width(), std::max(0.0, clip.height() - PageTopMargin - PageBottomMargin)));
        optionView->setFrame(QRectF(0, holder->frame().height() - optionView->frame().height(), clip.width(), optionView->frame().height()));
    }
    // A window that shrank is drawn anew: what it showed before is gone on some displays.
    panel->update();
}

// Shows the page of the sender's selected segment. With any other kind of sender it shows the page
// of m_selectedView again, which also refits the window.
void CVViewOptionsPanel::switchViews(QObject* sender)
{
    auto* control = qobject_cast<SegmentedControl*>(sender);
    const int tab = control ? control->selectedSegment() : m_selectedView;
    setSelectedView(tab);
    // Brings the tab control into line when the call did not come from it.
    if (m_tabControl && m_tabControl->selectedSegment() != tab)
        m_tabControl->setSelectedSegment(tab);
    View* shown = tab == 0 ? m_sourceView : m_itemsView;
    View* hidden = tab == 0 ? m_itemsView : m_sourceView;
    // The page taken out is kept in its member for the next switch and in m_ownedViews for the
    // destructor.
    if (hidden->superview() == m_contentClipView)
        hidden->removeFromSuperview();
    if (shown->superview() != m_contentClipView)
        m_contentClipView->addSubview(shown);
    const QRectF clip = m_contentClipView->bounds();
    shown->setFrame(QRectF(0, clip.y() + clip.height() - shown->frame().height(), clip.width(), shown->frame().height()));
    View* optionView = tab == 0 ? (integerSetting(CVVisibleSourceKey) != 0 ? m_tagsView : m_groupsView)
                                : (integerSetting(CVPreviewOrientationKey) == 1 ? m_portraitView : m_landscapeView);
    // The page must be in the clip view by now, or its layout would be skipped. Its option view
    // may have been swapped while the page was hidden, so the window is fitted even if this tab
    // was shown before.
    resizeWindowForPage(shown, tab == 0 ? m_sourceContentView : m_itemsContentView, optionView);
}

// -- The settings

void CVViewOptionsPanel::takeValueFromControl(QObject* sender)
{
    // Pop-ups are handled first because they have no Value binding to write through. The selected
    // item's tag is stored under the pop-up's key; with no item selected nothing is written.
    if (auto* popUp = qobject_cast<PopUpButton*>(sender)) {
        for (const auto& [tagged, key] : m_taggedPopUps)
            if (tagged == popUp && popUp->selectedItem())
                sharedValues().values()->setValueForKey(popUp->selectedItem()->tag(), key);
        return;
    }
    auto* control = dynamic_cast<Control*>(sender);
    // A sender that is no control, or has no Value binding, is ignored.
    Binding* binding = control ? bindingForName(control, BindingName::Value) : nullptr;
    if (!binding)
        return;
    QVariant value;
    // A checkbox stores a bool, true for OnState and false for any other state, while a slider
    // stores its position as a double.
    if (auto* button = qobject_cast<Button*>(sender))
        value = button->state() == ButtonCell::OnState;
    else if (qobject_cast<Slider*>(sender))
        value = control->doubleValue();
    else
        value = control->objectValue();
    binding->setModelValue(value);
}

// Selects by tag, not by position. A number that no item carries, such as 1 for
// CVThumbnailsAdditionalInfoKey, shows the first item, and the stored number stays as it is.
void CVViewOptionsPanel::showChoiceOfPopUp(PopUpButton* popUp, const QString& key)
{
    if (!popUp->selectItemWithTag(int(integerSetting(key))))
        popUp->selectItemAtIndex(0);
}

// The key alone is not enough, since CVShowLabelColorsKey has a checkbox in both the landscape and
// the portrait options. Returns null when that option view has no control for the key, and also
// before makeWindow() has filled the list.
Control* CVViewOptionsPanel::controlForKey(const QString& key, View* optionView) const
{
    for (const BoundControl& bound : m_controls)
        if (bound.key == key && bound.optionView == optionView)
            return bound.control;
    return nullptr;
}
