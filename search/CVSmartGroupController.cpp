/*
 * Runs the sheet that creates or edits a smart group: its name, the all-or-any match choice, the
 * scope settings and the rules. showSheetForGroup fills the controls from the group, or with
 * defaults for a new one, and gives one working rule set to both the rule view and the scope view.
 * save writes that rule set back to the group and saves the library, while cancel writes nothing;
 * both finish through endSheet, which leads to the caller's handler with 1 or 0. While the sheet
 * is open, label notifications keep the label choices and the rules that use them up to date.
 */
#include "search/CVSmartGroupController.h"

#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "model/CVSmartGroup.h"
#include "model/CVTag.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/window/Window.h"
#include "search/CVRuleField.h"
#include "search/CVRuleItemView.h"
#include "search/CVRuleGroupView.h"
#include "search/CVRuleSet.h"
#include "search/CVRuleView.h"
#include "search/CVSavedRuleSet.h"

namespace {

// The widths depend on each other: 20 of margin, 542 of list and 20 of margin make 582, so a
// change to one needs a change to another.
constexpr double Width = 582;
constexpr double ListX = 20;
constexpr double ListWidth = 542;
// Observers are matched by this text, so it must stay equal to the name under which the removal is
// posted.
const QString LabelWillBeRemovedNotification = QStringLiteral("CVLabelWillBeRemovedNotification");

} // namespace

CVSmartGroupController::CVSmartGroupController() = default;

CVSmartGroupController::~CVSmartGroupController()
{
    // The observers capture this, so one left registered would call into a destroyed controller.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Most views are created with an empty or provisional frame, and relayout at the end places them.
// Only the two buttons have fixed frames, because they sit at the bottom, below everything that
// grows.
std::unique_ptr<platform::Window> CVSmartGroupController::makeWindow()
{
    auto window = std::make_unique<platform::Window>(QRectF(0, 0, Width, 200), platform::Window::Titled);
    window->setTitle(platform::localizedString(QStringLiteral("Smart Group")));
    platform::View* content = window->contentView();
    const QFont font = platform::TextAttributes::systemFont(12.0);

    m_nameLabel = platform::TextField::labelWithString(platform::localizedString(QStringLiteral("Smart Group Name:")));
    m_nameLabel->setFont(font);
    content->addSubview(m_nameLabel);
    m_nameField = new platform::TextField(QRectF());
    m_nameField->setEditable(true);
    m_nameField->setBezeled(true);
    m_nameField->setDrawsBackground(true);
    m_nameField->setBackgroundColor(platform::Color::textBackgroundColor());
    m_nameField->setFont(font);
    m_nameField->setDelegate(this);
    content->addSubview(m_nameField);

    m_matchLabel = platform::TextField::labelWithString(platform::localizedString(QStringLiteral("Match")));
    m_matchLabel->setFont(font);
    content->addSubview(m_matchLabel);
    m_matchPopup = new platform::PopUpButton(QRectF(), false);
    m_matchPopup->setFont(font);
    m_matchPopup->setBezelStyle(platform::ButtonCell::BezelStyle::RoundRect);
    // The order of the two items matters: setMatchAll selects by index, 0 for all and 1 for any,
    // while setMatch reads the bool attached to the selected item. Both must agree.
    m_matchPopup->addItemWithTitle(platform::localizedString(QStringLiteral("all")));
    m_matchPopup->lastItem()->setRepresentedObject(true);
    m_matchPopup->addItemWithTitle(platform::localizedString(QStringLiteral("any")));
    m_matchPopup->lastItem()->setRepresentedObject(false);
    m_matchPopup->setAutoenablesItems(false);
    m_matchPopup->setTarget(this);
    m_matchPopup->setAction(QStringLiteral("setMatch:"));
    content->addSubview(m_matchPopup);
    m_matchTrailer = platform::TextField::labelWithString(platform::localizedString(QStringLiteral("of the following rules:")));
    m_matchTrailer->setFont(font);
    content->addSubview(m_matchTrailer);

    m_ruleView = new CVRuleView(QRectF(ListX, 0, ListWidth, CVRuleView::heightForRuleCount(1)));
    // Adding or removing a row changes the view's height, and everything above it has to move, so
    // both lists report back to relayout.
    m_ruleView->heightDidChange = [this](double delta) { relayout(delta); };
    content->addSubview(m_ruleView);
    m_groupView = new CVRuleGroupView(QRectF(ListX, 0, ListWidth, CVRuleGroupView::heightForSettingCount(1)));
    m_groupView->heightDidChange = [this](double delta) { relayout(delta); };
    content->addSubview(m_groupView);

    m_cancelButton = new platform::Button(QRectF(Width - 196, 12, 82, 28));
    m_cancelButton->setTitle(platform::localizedString(QStringLiteral("Cancel")));
    m_cancelButton->setKeyEquivalent(QStringLiteral("\x1b"));
    m_cancelButton->setTarget(this);
    m_cancelButton->setAction(QStringLiteral("cancel:"));
    content->addSubview(m_cancelButton);
    // The right edge is 480 + 82 = 562, which lines up with the right edge of the lists (20 +
    // 542). Cancel ends at 468, leaving a gap of 12.
    m_saveButton = new platform::Button(QRectF(Width - 102, 12, 82, 28));
    m_saveButton->setTitle(platform::localizedString(QStringLiteral("Save")));
    m_saveButton->setKeyEquivalent(QStringLiteral("\r"));
    m_saveButton->setTarget(this);
    m_saveButton->setAction(QStringLiteral("save:"));
    content->addSubview(m_saveButton);
    relayout(0);
    return window;
}

// The delta passed in is ignored: the positions are computed anew from the current row counts, so
// repeated calls give the same layout and errors can't add up.
void CVSmartGroupController::relayout(double)
{
    // From the bottom up, in the content view's unflipped coordinates: buttons, scope, rules, match, name.
    const double scopeHeight = m_groupView->ruleSet() ? CVRuleGroupView::heightForSettingCount(m_groupView->rows().size()) : 34;
    // A view without a rule set yet counts as 34 high. With both empty, the rules start at 52 + 34
    // + 10 = 96, the match line at 138 and the name at 170, which makes the content 208 high.
    const double rulesHeight = m_ruleView->ruleSet() ? CVRuleView::heightForRuleCount(m_ruleView->rows().size()) : 34;
    m_groupView->setFrame(QRectF(ListX, 52, ListWidth, scopeHeight));
    const double rulesY = 52 + scopeHeight + 10;
    m_ruleView->setFrame(QRectF(ListX, rulesY, ListWidth, rulesHeight));
    const double matchY = rulesY + rulesHeight + 8;
    m_matchLabel->setFrame(QRectF(ListX, matchY + 3, 44, 16));
    m_matchPopup->setFrame(QRectF(ListX + 46, matchY, 64, 22));
    m_matchTrailer->setFrame(QRectF(ListX + 116, matchY + 3, 200, 16));
    const double nameY = matchY + 32;
    m_nameLabel->setFrame(QRectF(ListX, nameY + 3, 124, 16));
    m_nameField->setFrame(QRectF(ListX + 128, nameY, ListWidth - 128, 22));
    const double height = nameY + 22 + 16;
    if (platform::Window* window = this->window(); window && window->contentView()->frame().height() != height) {
        // The top edge stays where it is.
        const QRectF frame = window->frame();
        // A window's origin is its bottom left corner, so growing from 200 to 208 must lower it by
        // 8 to hold the top edge. When rows go away the value is negative and the origin rises.
        // The frame is read before the resize for this reason.
        const double grow = height - window->contentView()->frame().height();
        window->setContentSize(QSizeF(Width, height));
        window->setFrameOrigin(QPointF(frame.x(), frame.y() - grow));
    }
}

CVRuleSet* CVSmartGroupController::ruleSet() const
{
    return m_ruleView ? m_ruleView->ruleSet() : nullptr;
}

void CVSmartGroupController::showSheetForGroup(CVSmartGroup* group, CVLibrary* library, platform::Window* parent, DidEndHandler handler)
{
    // Asking for the window comes first, since the code below uses the views that makeWindow
    // creates.
    platform::Window* sheet = window();
    observeLabels(library);
    m_group = group;
    // Cleared on each opening, so that a cancelled sheet doesn't still report the group saved by
    // an earlier one.
    m_savedGroup = nullptr;
    m_library = library;
    m_handler = std::move(handler);
    // The fields must be in place before the rule set is shown, and the default rule below is made
    // from the first of them.
    m_ruleView->setFields(CVRuleField::createFields(library ? library->labels() : QList<CVLabel*>()));
    m_ruleView->completionsForSubstring = [this](const QString& substring, const QString& keyString) {
        return keyString == QLatin1String("tags.name") ? tagCompletions(substring) : QStringList();
    };
    // Editing happens on this rule set, and save carries the values back to the group. Without a
    // group it starts empty.
    auto rules = std::make_shared<CVRuleSet>(group ? CVSavedRuleSet::ruleSetFromSavedRuleSet(group->ruleSet()) : CVRuleSet());
    rules->setSmartGroup(group);
    setGroupName(group ? group->name() : QString());
    setMatchAll(group ? CVSavedRuleSet::matchAll(group->ruleSet()) : true);
    // An empty rule set gets one rule on the first field, so the sheet opens with a row to edit.
    if (rules->ruleValues().isEmpty() && !m_ruleView->fields().isEmpty())
        rules->addRuleValue(CVRuleValue::ruleValueForField(*m_ruleView->fields().first()));
    m_groupView->setLibrary(library);
    m_groupView->setRuleSet(rules);
    m_ruleView->setRuleSet(rules);
    relayout(0);
    if (parent)
        parent->beginSheet(sheet, [this](platform::Window*, qint64 code, const QVariant&) {
            // The handler is moved out and cleared before it is called, so one that opens the
            // sheet again can store a new handler without it being wiped afterwards.
            DidEndHandler done = std::move(m_handler);
            m_handler = nullptr;
            if (done)
                done(this, code);
        });
    else
        sheet->makeKeyAndOrderFront(nullptr);
    sheet->makeFirstResponder(m_nameField);
}

void CVSmartGroupController::setGroupName(const QString& name)
{
    // The field is written only when its text differs. On the way from controlTextDidChange the
    // text is already equal, so typing doesn't rewrite the field being edited. The Save button is
    // updated either way, as canSave is asked again.
    m_groupName = name;
    if (m_nameField && m_nameField->stringValue() != name)
        m_nameField->setStringValue(name);
    if (m_saveButton)
        m_saveButton->setEnabled(canSave());
}

void CVSmartGroupController::setMatchAll(bool matchAll)
{
    m_matchAll = matchAll;
    if (m_matchPopup)
        m_matchPopup->selectItemAtIndex(matchAll ? 0 : 1);
}

void CVSmartGroupController::setMatch(QObject*)
{
    // Only the controller's own flag changes here; the rule set receives it in save.
    if (platform::MenuItem* item = m_matchPopup->selectedItem())
        m_matchAll = item->representedObject().toBool();
}

void CVSmartGroupController::controlTextDidChange(platform::TextField* field)
{
    if (field != m_nameField)
        return;
    // What is typed reaches the field's value once the editor hands it over.
    if (field->currentEditor())
        field->validateEditing();
    setGroupName(field->stringValue());
}

void CVSmartGroupController::save(QObject*)
{
    // A rule edit that can't be committed leaves the sheet open with nothing written.
    if (!canSave() || !m_ruleView->commitEditing())
        return;
    CVRuleSet* rules = ruleSet();
    if (!rules)
        return;
    rules->setMatchAll(m_matchAll);
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    CVSmartGroup* group = m_group;
    // A new group is inserted only now, so cancelling a new one leaves no object behind in the
    // context. It is added to the library before its name and rules are set.
    if (!group && context && m_library) {
        group = dynamic_cast<CVSmartGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("SmartGroup")));
        if (group)
            m_library->addGroupsObject(group);
    }
    if (group) {
        if (group->name() != m_groupName)
            group->setName(m_groupName);
        CVSavedRuleSet::takeValuesFromRuleSet(group->ruleSet(), *rules);
    }
    // Set before endSheet, because the handler receives this controller and may ask for the
    // result.
    m_savedGroup = group;
    // The save returns at once: the members follow on the group's own queue.
    manager.saveLibrary();
    endSheet(1);
}

void CVSmartGroupController::cancel(QObject*)
{
    endSheet(0);
}

void CVSmartGroupController::endSheet(qint64 code)
{
    // Observing stops before the window closes, so later label changes no longer touch this
    // sheet's rules.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::Window* sheet = window();
    sheet->orderOut(nullptr);
    // As a sheet, the handler runs from the completion given to beginSheet; as a standalone window
    // there is no such completion, so it is called here directly.
    if (platform::Window* parent = sheet->sheetParent()) {
        parent->endSheet(sheet, code);
    } else if (m_handler) {
        DidEndHandler done = std::move(m_handler);
        m_handler = nullptr;
        done(this, code);
    }
}

// While the sheet is open its label list follows the library's labels: added, renamed and removed ones.
// A removed label leaves the rules that chose it with no label, whether the Labels window announced the
// removal or the label went from the library some other way.
void CVSmartGroupController::observeLabels(CVLibrary* library)
{
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // Dropping the earlier observers first keeps a second opening from registering them twice or
    // still following the previous library.
    center.removeObserver(this);
    center.addObserver(this, LabelWillBeRemovedNotification, nullptr, [this](const platform::Notification& notification) {
        labelWillBeRemoved(notification.object);
    });
    // Clears the rules for the labels among the deleted objects and tells whether there were any.
    // The list can hold other kinds of object, which the cast skips. The observers below keep
    // copies of this lambda, since the local one ends with the method.
    const auto deletedLabels = [this](const platform::Notification& notification) {
        bool any = false;
        for (const QVariant& each : notification.userInfo.value(platform::ManagedObjectContext::DeletedObjectsKey).toList())
            if (auto* label = dynamic_cast<CVLabel*>(platform::toObject(each))) {
                labelWillBeRemoved(label);
                any = true;
            }
        return any;
    };
    center.addObserver(this, CVLibrary::CVLibraryLabelsDidChangeNotification, library,
                       [this, deletedLabels](const platform::Notification& notification) {
                           deletedLabels(notification);
                           reloadLabels();
                       });
    center.addObserver(this, CVLabel::CVLabelNameDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { reloadLabels(); });
    if (platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().managedObjectContext())
        center.addObserver(this, platform::ManagedObjectContext::ObjectsDidChangeNotification, context,
                           [this, deletedLabels](const platform::Notification& notification) {
                               // Changes to other objects arrive here too, so the rows are rebuilt
                               // only when a label was deleted, unlike the observer for the
                               // library's labels, which reloads each time.
                               if (deletedLabels(notification))
                                   reloadLabels();
                           });
}

void CVSmartGroupController::reloadLabels()
{
    if (!m_ruleView || !m_library)
        return;
    QList<CVLabel*> labels;
    // The library's list may still contain a label already marked as deleted, which must not be
    // offered again.
    for (CVLabel* label : m_library->labels())
        if (!label->isDeleted())
            labels << label;
    for (const auto& field : m_ruleView->fields())
        if (field->keyString() == QLatin1String("label"))
            field->setLabels(labels);
    // The rows are reloaded after the fields have their new labels, so that they show the new
    // list.
    m_ruleView->reloadRows();
}

// The tags with items whose names start with what was typed, case aside; each completion keeps what was
// typed and adds the rest of the tag's name.
QStringList CVSmartGroupController::tagCompletions(const QString& substring) const
{
    QStringList completions;
    // Without typed text nothing is offered, as an empty prefix would match the name of each tag.
    if (!m_library || substring.isEmpty())
        return completions;
    for (CVTag* tag : m_library->tags()) {
        const QString name = tag->name();
        // With "sci" typed, the tag "Science" gives "sci" + "ence" = "science", so the letters
        // already typed keep their case.
        if (name.startsWith(substring, Qt::CaseInsensitive) && !tag->items().isEmpty())
            completions << substring + name.mid(substring.size());
    }
    // A plain comparison would put capitals before small letters, for example "sZ" before "sa".
    std::sort(completions.begin(), completions.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return completions;
}

void CVSmartGroupController::labelWillBeRemoved(platform::Object* label)
{
    CVRuleSet* rules = ruleSet();
    if (!rules || !label)
        return;
    bool changed = false;
    // Rules hold the label itself as an object, so the comparison is by identity, and another
    // label with the same name is left alone. Clearing the value keeps the rule but leaves no
    // reference to an object about to go.
    for (const auto& rule : rules->ruleValues())
        if (platform::toObject(rule->value()) == label) {
            rule->setValue(QVariant());
            changed = true;
        }
    // Giving a row its own rule again makes it take up the cleared value; this is skipped when no
    // rule used the label.
    if (changed)
        for (CVRuleItemView* row : m_ruleView->rows())
            row->setRuleValue(row->ruleValue());
}
