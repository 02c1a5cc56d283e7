/*
 * Edits one search rule through a field pop-up, a condition pop-up and a value control whose kind
 * depends on the field's value type. The CVRuleValue is shared and changed in place, so nothing is
 * copied back at the end. Whatever changes the field ends in showField, which rebuilds the value
 * control, refills the conditions and selects the rule's own. The rule view has to be set before
 * the rule value, since it supplies the fields. Before the rule is used, commitEditing takes over
 * text still being typed and reports a quantity that is no positive whole number.
 */
#include "search/CVRuleItemView.h"

#include "platform/core/LocalizedString.h"
#include "platform/data/FontSize.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/DatePicker.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/store/Predicate.h"
#include "search/CVRuleField.h"
#include "search/CVRuleValue.h"
#include "search/CVRuleView.h"
#include "search/CVStringToArrayTransformer.h"
#include "util/StringExtensions.h"

#include <algorithm>

namespace {

QFont rowFont()
{
    return platform::TextAttributes::systemFont(12.0);
}

platform::PopUpButton* makePopUp(const QRectF& frame, QObject* target, const QString& action)
{
    auto* popUp = new platform::PopUpButton(frame, false);
    popUp->setBezelStyle(platform::ButtonCell::BezelStyle::RoundRect);
    popUp->setFont(rowFont());
    popUp->setTarget(target);
    popUp->setAction(action);
    // Its items are the choices themselves, each enabled.
    popUp->setAutoenablesItems(false);
    return popUp;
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

// The delegate receives the typing, which is how edits reach controlTextDidChange.
platform::TextField* makeTextField(const QRectF& frame, platform::TextFieldDelegate* delegate)
{
    auto* field = new platform::TextField(frame);
    field->setEditable(true);
    field->setBezeled(true);
    field->setDrawsBackground(true);
    field->setBackgroundColor(platform::Color::textBackgroundColor());
    field->setFont(rowFont());
    field->setDelegate(delegate);
    return field;
}

// These conditions say everything by themselves, so there is no value for the user to enter.
bool hidesValue(unsigned condition)
{
    return condition == CVRuleIsEmptyCondition || condition == CVRuleIsNotEmptyCondition || condition == CVRuleIsYesterdayCondition
        || condition == CVRuleIsTodayCondition;
}

// A list such as "a" and "b" becomes "a,b", the single text that text and token fields start from.
// Other values use their plain string form, which is empty for an invalid variant.
QString textOfValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

} // namespace

CVRuleItemView::CVRuleItemView(const QRectF& frame)
    : platform::View(frame)
{
    // The condition pop-up ends at x = 172 + 152 = 324 and the remove button begins at 492. The
    // value control goes between them, from 332 and 152 wide at most for all but the date picker.
    m_fieldsPopup = makePopUp(QRectF(10, 6, 152, 19), this, QStringLiteral("setField:"));
    addSubview(m_fieldsPopup);
    m_conditionPopup = makePopUp(QRectF(172, 6, 152, 19), this, QStringLiteral("setCondition:"));
    addSubview(m_conditionPopup);
    m_removeButton = makeSmallButton(QRectF(492, 6, 18, 19), QStringLiteral("\u2212"), this, QStringLiteral("removeRule:"));
    addSubview(m_removeButton);
    m_addButton = makeSmallButton(QRectF(514, 6, 18, 19), QStringLiteral("+"), this, QStringLiteral("addRule:"));
    addSubview(m_addButton);
}

CVRuleItemView::~CVRuleItemView() = default;

void CVRuleItemView::drawRect(const QRectF& dirtyRect)
{
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context)
        return;
    // The row number comes from the position, so alternate rows differ in colour; the lower bound
    // keeps a zero height from dividing.
    const int row = int(frame().y() / std::max(1.0, frame().height()));
    context->fillRect(dirtyRect, row % 2 == 0 ? platform::Color::whiteColor() : platform::Color::calibratedWhite(0.94));
}

void CVRuleItemView::setRuleView(CVRuleView* view)
{
    m_ruleView = view;
    m_fieldsPopup->removeAllItems();
    if (!view)
        return;
    // The menu is sorted by name, but each item carries the field's index in the unsorted
    // fields(). With fields Title, Author the menu reads Author (1), Title (0), and setField looks
    // the field up by that number. The list must therefore keep its order while the menu is in
    // use.
    QList<int> order;
    for (int i = 0; i < view->fields().size(); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(), [view](int a, int b) {
        return HSExtensions::filenameCompare(view->fields()[a]->name(), view->fields()[b]->name()) < 0;
    });
    for (int index : order) {
        m_fieldsPopup->addItemWithTitle(view->fields()[index]->name());
        m_fieldsPopup->lastItem()->setRepresentedObject(index);
    }
}

// The rule is stored even when no rule view is set, but then nothing is shown. A null rule also
// leaves the controls as they were.
void CVRuleItemView::setRuleValue(const std::shared_ptr<CVRuleValue>& rule)
{
    m_ruleValue = rule;
    if (!rule || !m_ruleView)
        return;
    // The stored rule as it is: its own condition and value stay.
    showField(m_ruleView->fieldForKeyString(rule->keyString()));
}

// Displays a field without altering the rule's key or condition. The conditions have to be filled
// before one can be selected. A null field removes the value control and empties the condition
// menu.
void CVRuleItemView::showField(const CVRuleField* field)
{
    // A plain pointer into the rule view's fields(), which hold the object through smart pointers;
    // it is valid only as long as they keep it.
    m_currentField = field;
    if (field && m_ruleView) {
        // Menu items are known by their index in fields(), so the pointer is first turned back
        // into that index.
        const int index = int(m_ruleView->fields().indexOf(
            *std::find_if(m_ruleView->fields().begin(), m_ruleView->fields().end(), [field](const auto& each) { return each.get() == field; })));
        m_fieldsPopup->selectItemAtIndex(m_fieldsPopup->indexOfItemWithRepresentedObject(index));
    }
    replaceValueView();
    fillConditions();
    selectCondition();
    setNeedsDisplay();
}

void CVRuleItemView::fillConditions()
{
    m_conditionPopup->removeAllItems();
    if (!m_currentField)
        return;
    for (const CVRuleCondition& condition : m_currentField->conditions()) {
        m_conditionPopup->addItemWithTitle(condition.name());
        m_conditionPopup->lastItem()->setRepresentedObject(condition.conditionType());
    }
}

// Brings the pop-up in line with the rule and never writes to the rule, which is why it can also
// undo a refused choice.
void CVRuleItemView::selectCondition()
{
    if (!m_ruleValue)
        return;
    const int index = m_conditionPopup->indexOfItemWithRepresentedObject(m_ruleValue->conditionType());
    // A condition the field does not offer stays in the rule while the pop-up shows the first one.
    m_conditionPopup->selectItemAtIndex(index >= 0 ? index : 0);
    updateValueVisibility();
}

void CVRuleItemView::chooseField(const CVRuleField* field)
{
    if (!field || !m_ruleValue)
        return;
    // Choosing the field the rule already has keeps its condition. A different field starts with
    // its first condition, as the old one may not exist there.
    if (field->keyString() != m_ruleValue->keyString()) {
        m_ruleValue->setKeyString(field->keyString());
        if (!field->conditions().isEmpty())
            m_ruleValue->setConditionType(field->conditions().first().conditionType());
    }
    // Runs for the same field as well, and before showField, because the value control is built
    // from what the rule holds then.
    m_ruleValue->takeValuesFromField(*field);
    showField(field);
}

void CVRuleItemView::setField(QObject*)
{
    platform::MenuItem* item = m_fieldsPopup->selectedItem();
    if (!item || !m_ruleView)
        return;
    const int index = item->representedObject().toInt();
    if (index >= 0 && index < m_ruleView->fields().size())
        chooseField(m_ruleView->fields()[index].get());
}

void CVRuleItemView::chooseCondition(unsigned conditionType)
{
    // A condition the current field does not know leaves the rule alone, and the pop-up goes back
    // to the rule's own condition.
    if (!m_ruleValue || !m_currentField || !m_currentField->conditionForType(conditionType)) {
        selectCondition();
        return;
    }
    // Has to be read before the new condition overwrites the old one.
    const bool wasRelative = CVRuleIsRelativeDateCondition(m_ruleValue->conditionType());
    m_ruleValue->setConditionType(conditionType);
    // Relative dates use a number and a unit, others a date picker, so a move between the two
    // needs a new default value and a new control. This also happens from one relative condition
    // to another. Between two other date conditions the picker and the chosen date stay.
    if (m_currentField->valueType() == CVRuleDateValueType
        && (CVRuleIsRelativeDateCondition(conditionType) || wasRelative || !m_datePicker)) {
        m_ruleValue->setValue(m_currentField->defaultValueForConditionType(conditionType));
        replaceValueView();
    }
    selectCondition();
    setNeedsDisplay();
}

void CVRuleItemView::setCondition(QObject*)
{
    if (platform::MenuItem* item = m_conditionPopup->selectedItem())
        chooseCondition(item->representedObject().toUInt());
}

// Deletes the present value control at once and builds the one the field and condition call for.
// It must not run from a handler of that control, which would then be destroyed during its own
// call; here it is reached from the field and condition pop-ups or from setting a rule.
void CVRuleItemView::replaceValueView()
{
    if (m_currentValueView)
        m_currentValueView->removeFromSuperview();
    delete m_currentValueView.data();
    m_currentValueView = nullptr;
    // These point to the old control or to parts of it. Which of them is set also tells takeValue,
    // controlTextDidChange and commitEditing what kind of value is shown, so a stale one would
    // mislead them as well as dangle.
    m_textField = nullptr;
    m_tokenField = nullptr;
    m_quantityField = nullptr;
    m_listPopup = nullptr;
    m_datePicker = nullptr;
    if (!m_currentField || !m_ruleValue)
        return;
    const QVariant value = m_ruleValue->value();
    switch (m_currentField->valueType()) {
    case CVRuleDateValueType:
        if (CVRuleIsRelativeDateCondition(m_ruleValue->conditionType())) {
            // The number and the unit share one container, so both are hidden and removed
            // together: 52 points for the number, a gap of 8 and 92 for the unit make 152.
            auto* box = new platform::View(QRectF(332, 5, 152, 21));
            m_quantityField = makeTextField(QRectF(0, 0, 52, 21), this);
            m_quantityField->setStringValue(QString::number(m_ruleValue->relativeDateQuantity()));
            box->addSubview(m_quantityField);
            m_listPopup = makePopUp(QRectF(60, 1, 92, 19), this, QStringLiteral("takeValue:"));
            // The two lists match by position. The unit constant goes into the rule, while only
            // the title is translated, so a stored rule does not depend on the language.
            const QStringList units{CVRuleValue::CVRuleRelativeDateDayUnit, CVRuleValue::CVRuleRelativeDateWeekUnit,
                                    CVRuleValue::CVRuleRelativeDateMonthUnit, CVRuleValue::CVRuleRelativeDateYearUnit};
            const QStringList names{QStringLiteral("days"), QStringLiteral("weeks"), QStringLiteral("months"), QStringLiteral("years")};
            for (int i = 0; i < units.size(); ++i) {
                m_listPopup->addItemWithTitle(platform::localizedString(names[i]));
                m_listPopup->lastItem()->setRepresentedObject(units[i]);
            }
            // A unit that is not in the list gives a negative index, which is raised to 0, the
            // days.
            m_listPopup->selectItemAtIndex(std::max(0, m_listPopup->indexOfItemWithRepresentedObject(m_ruleValue->relativeDateUnit())));
            box->addSubview(m_listPopup);
            m_currentValueView = box;
        } else {
            m_datePicker = new platform::DatePicker(QRectF(332, 5, 88, 27));
            m_datePicker->setFont(rowFont());
            // A value that cannot be read as a date shows the current date and time.
            m_datePicker->setDateValue(value.toDateTime().isValid() ? value.toDateTime() : QDateTime::currentDateTime());
            m_datePicker->setTarget(this);
            m_datePicker->setAction(QStringLiteral("takeValue:"));
            // Sized to fit its date, never narrower than its place.
            m_datePicker->setFrameSize(QSizeF(std::max(88.0, double(m_datePicker->sizeHint().width())), 27));
            m_currentValueView = m_datePicker;
        }
        break;
    case CVRuleListValueType:
    case CVRuleRatingValueType: {
        m_listPopup = makePopUp(QRectF(332, 6, m_currentField->valueType() == CVRuleRatingValueType ? 69 : 152, 19), this,
                                QStringLiteral("takeValue:"));
        QVariantList values = m_currentField->valueObjects();
        QStringList names = m_currentField->valueNames();
        // Ratings ignore the field's own lists and offer zero to five stars, with five dots for
        // zero. Item index and star count are thus the same number, on which takeValue relies.
        if (m_currentField->valueType() == CVRuleRatingValueType) {
            values.clear();
            names.clear();
            for (int stars = 0; stars <= 5; ++stars) {
                values << stars;
                names << (stars == 0 ? QStringLiteral("\u00b7\u00b7\u00b7\u00b7\u00b7") : QString(stars, QChar(0x2605)));
            }
        }
        int selected = 0;
        for (int i = 0; i < values.size(); ++i) {
            m_listPopup->addItemWithTitle(names.value(i));
            m_listPopup->lastItem()->setRepresentedObject(i);
            const QVariant& each = values[i];
            // Null matches only null and is kept away from valuesEqual. If several entries match,
            // the last one is selected; if none does, the first.
            if (each.isNull() ? value.isNull() : (!value.isNull() && platform::Predicate::valuesEqual(each, value, 0)))
                selected = i;
        }
        m_listPopup->selectItemAtIndex(selected);
        // A missing rating is displayed as zero stars, so the rule is given 0 to agree with what
        // the user sees.
        if (m_currentField->valueType() == CVRuleRatingValueType && value.isNull())
            m_ruleValue->setValue(0);
        m_currentValueView = m_listPopup;
        break;
    }
    case CVRuleTokenValueType: {
        // The rule keeps its tags as one text, the field shows them as tokens.
        m_tokenField = new platform::TokenField(QRectF(332, 6, 152, 21));
        m_tokenField->setEditable(true);
        m_tokenField->setBezeled(true);
        m_tokenField->setFont(rowFont());
        m_tokenField->setDelegate(this);
        m_tokenField->setTokenDelegate(this);
        m_tokenField->setObjectValue(CVStringToArrayTransformer().transformedValue(textOfValue(value)));
        m_currentValueView = m_tokenField;
        break;
    }
    default:
        m_textField = makeTextField(QRectF(332, 6, 152, 21), this);
        m_textField->setStringValue(textOfValue(value));
        m_currentValueView = m_textField;
        break;
    }
    // The control is built even for a condition that hides it, so returning to one that takes a
    // value only has to show it again.
    addSubview(m_currentValueView);
    updateValueVisibility();
}

void CVRuleItemView::updateValueVisibility()
{
    if (m_currentValueView && m_ruleValue)
        m_currentValueView->setHidden(hidesValue(m_ruleValue->conditionType()));
}

// Takes the choice from the date picker or a value pop-up; typed text goes through
// controlTextDidChange instead.
void CVRuleItemView::takeValue(QObject* sender)
{
    if (!m_ruleValue || !m_currentField)
        return;
    // The second test matters when sender is null: it would equal an unset m_datePicker, and the
    // call through it would fail. The pop-up below is tested in the same way.
    if (sender == m_datePicker && m_datePicker) {
        m_ruleValue->setValue(m_datePicker->dateValue());
    } else if (sender == m_listPopup && m_listPopup && m_listPopup->selectedItem()) {
        const QVariant represented = m_listPopup->selectedItem()->representedObject();
        // A quantity field exists only beside the unit pop-up, so its presence means the item
        // carries a unit and not an index.
        if (m_quantityField) {
            m_ruleValue->setRelativeDateUnit(represented.toString());
        } else if (m_currentField->valueType() == CVRuleRatingValueType) {
            // The index is the rating itself: the item with four stars carries 4.
            m_ruleValue->setValue(represented.toInt());
        } else {
            // The item carries a position in valueObjects(); one outside the list yields an
            // invalid variant.
            m_ruleValue->setValue(m_currentField->valueObjects().value(represented.toInt()));
        }
    }
}

void CVRuleItemView::controlTextDidChange(platform::TextField* field)
{
    if (!m_ruleValue || !field)
        return;
    // What is typed reaches the field's value once the editor hands it over.
    if (field->currentEditor())
        field->validateEditing();
    if (field == m_textField) {
        m_ruleValue->setValue(field->stringValue());
    } else if (field == m_tokenField) {
        m_ruleValue->setValue(CVStringToArrayTransformer().reverseTransformedValue(m_tokenField->objectValue()));
    } else if (field == m_quantityField) {
        bool ok = false;
        const int quantity = field->stringValue().trimmed().toInt(&ok);
        // Half-typed input such as an empty text or "0" is passed over, and the rule keeps its
        // last good quantity. The user is not interrupted while typing; commitEditing does the
        // refusing.
        if (ok && quantity >= 1)
            m_ruleValue->setRelativeDateQuantity(quantity);
    }
}

// Suggestions come from the rule view's callback, which is told the rule's key so that it can
// answer for the field in question. Without a callback there are none.
QStringList CVRuleItemView::completionsForSubstring(platform::TokenField*, const QString& substring, int, int*)
{
    if (!m_ruleView || !m_ruleValue || !m_ruleView->completionsForSubstring)
        return {};
    return m_ruleView->completionsForSubstring(substring, m_ruleValue->keyString());
}

// Returns false only for a quantity that is not a whole number of at least 1: "3" passes, while
// "0" and "2.5" do not. Text and tokens are stored as they stand and cannot fail.
bool CVRuleItemView::commitEditing()
{
    if (m_textField)
        controlTextDidChange(m_textField);
    if (m_tokenField)
        controlTextDidChange(m_tokenField);
    if (m_quantityField && !m_quantityField->isHidden()) {
        bool ok = false;
        const int quantity = m_quantityField->stringValue().trimmed().toInt(&ok);
        if (!ok || quantity < 1)
            return false;
        m_ruleValue->setRelativeDateQuantity(quantity);
    }
    return true;
}

void CVRuleItemView::setShowsAddRemoveButtons(bool shows)
{
    m_showsAddRemoveButtons = shows;
    m_addButton->setHidden(!shows);
    m_removeButton->setHidden(!shows);
}

// The flag backs up the disabled button, as removeRule checks it before asking the rule view.
// Hiding the buttons is separate and leaves this flag unchanged.
void CVRuleItemView::setCanRemove(bool canRemove)
{
    m_canRemove = canRemove;
    m_removeButton->setEnabled(canRemove);
}

void CVRuleItemView::addRule(QObject*)
{
    // Adding has no flag to check here; the rule view alone decides what follows.
    if (m_ruleView)
        m_ruleView->addRuleAfterItemView(this);
}

void CVRuleItemView::removeRule(QObject*)
{
    if (m_ruleView && m_canRemove)
        m_ruleView->removeRuleForItemView(this);
}
