#pragma once

#include "platform/ui/control/TextFieldDelegate.h"
#include "platform/ui/control/TokenFieldDelegate.h"
#include "platform/ui/view/View.h"

#include <QPointer>

#include <memory>

namespace platform {
class Button;
class PopUpButton;
class TextField;
class TokenField;
class DatePicker;
} // namespace platform

class CVRuleField;
class CVRuleValue;
class CVRuleView;

// One rule row of the smart-group sheet: the field, the condition and the value editor that the field's
// value type and the condition ask for, and the buttons that add a rule below and remove this one.
// Edits go straight into the transient rule. A tags rule takes its tags in a token field, which offers the
// completions the rule list's delegate finds for the tag being typed.
class CVRuleItemView : public platform::View, public platform::TextFieldDelegate, public platform::TokenFieldDelegate {
    Q_OBJECT

public:
    static constexpr double RowWidth = 540;
    static constexpr double RowHeight = 32;

    explicit CVRuleItemView(const QRectF& frame);
    ~CVRuleItemView() override;

    bool isFlipped() const override { return true; }
    void drawRect(const QRectF& dirtyRect) override;

    CVRuleView* ruleView() const { return m_ruleView; }
    // Fills the field pop-up with every field, sorted by name.
    void setRuleView(CVRuleView* view);
    const std::shared_ptr<CVRuleValue>& ruleValue() const { return m_ruleValue; }
    // Shows the rule as it is stored: its field, condition and value.
    void setRuleValue(const std::shared_ptr<CVRuleValue>& rule);
    const CVRuleField* currentField() const { return m_currentField; }
    platform::View* currentValueView() const { return m_currentValueView; }
    platform::PopUpButton* fieldsPopup() const { return m_fieldsPopup; }
    platform::PopUpButton* conditionPopup() const { return m_conditionPopup; }
    platform::Button* addButton() const { return m_addButton; }
    platform::Button* removeButton() const { return m_removeButton; }
    void setShowsAddRemoveButtons(bool shows);
    void setCanRemove(bool canRemove);
    bool canRemove() const { return m_canRemove; }
    // Whether the value in the editor can be taken (a relative-date quantity is a whole number of at
    // least 1).
    bool commitEditing();

    Q_INVOKABLE void setField(QObject* sender);
    Q_INVOKABLE void setCondition(QObject* sender);
    Q_INVOKABLE void addRule(QObject* sender);
    Q_INVOKABLE void removeRule(QObject* sender);
    Q_INVOKABLE void takeValue(QObject* sender);

    void controlTextDidChange(platform::TextField* field) override;
    QStringList completionsForSubstring(platform::TokenField* field, const QString& substring, int tokenIndex,
                                        int* selectedIndex) override;

    // The field chosen as the user would choose it: by its pop-up item.
    void chooseField(const CVRuleField* field);
    void chooseCondition(unsigned conditionType);

private:
    void showField(const CVRuleField* field);
    void fillConditions();
    void selectCondition();
    void replaceValueView();
    void updateValueVisibility();

    QPointer<CVRuleView> m_ruleView;
    std::shared_ptr<CVRuleValue> m_ruleValue;
    const CVRuleField* m_currentField = nullptr;
    platform::PopUpButton* m_fieldsPopup = nullptr;
    platform::PopUpButton* m_conditionPopup = nullptr;
    platform::Button* m_addButton = nullptr;
    platform::Button* m_removeButton = nullptr;
    QPointer<platform::View> m_currentValueView;
    platform::TextField* m_textField = nullptr;
    platform::TokenField* m_tokenField = nullptr;
    platform::TextField* m_quantityField = nullptr;
    platform::PopUpButton* m_listPopup = nullptr;
    platform::DatePicker* m_datePicker = nullptr;
    bool m_showsAddRemoveButtons = true;
    bool m_canRemove = true;
};
