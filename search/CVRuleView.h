#pragma once

#include "platform/ui/view/View.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CVRuleField;
class CVRuleItemView;
class CVRuleSet;

// The rule list of the smart-group sheet: one row per rule of the transient rule set, 540 by 32 points,
// top down. Adding and removing rules grows and shrinks the sheet's window by one row, keeping its top
// edge; the last rule cannot be removed.
class CVRuleView : public platform::View {
    Q_OBJECT

public:
    explicit CVRuleView(const QRectF& frame = QRectF());
    ~CVRuleView() override;

    bool isFlipped() const override { return true; }
    void drawRect(const QRectF& dirtyRect) override;

    void setFields(const QList<std::shared_ptr<CVRuleField>>& fields) { m_fields = fields; }
    const QList<std::shared_ptr<CVRuleField>>& fields() const { return m_fields; }
    const CVRuleField* fieldForKeyString(const QString& key) const;

    CVRuleSet* ruleSet() const { return m_ruleSet.get(); }
    // Takes the set (a new one with a rule on the first field when given none) and builds the rows.
    void setRuleSet(std::shared_ptr<CVRuleSet> ruleSet);
    QList<CVRuleItemView*> rows() const { return m_rows; }

    void addRuleAfterItemView(CVRuleItemView* row);
    void removeRuleForItemView(CVRuleItemView* row);
    // True when every row can take its value; stops at the first that cannot.
    bool commitEditing();

    // The completions a row's token field offers for the text typed (substring), asked with the key of
    // the row's rule; none when unset.
    std::function<QStringList(const QString& substring, const QString& keyString)> completionsForSubstring;
    // Shows every rule anew in its row (after the field table's lists changed).
    void reloadRows();

    // Called with the change of height when the list grows or shrinks; the sheet resizes its window.
    std::function<void(double delta)> heightDidChange;

    static double heightForRuleCount(qsizetype count) { return 32.0 * double(count) + 2.0; }

private:
    void rebuildRows();
    void layoutRows();
    void updateRemovability();

    QList<std::shared_ptr<CVRuleField>> m_fields;
    std::shared_ptr<CVRuleSet> m_ruleSet;
    QList<CVRuleItemView*> m_rows;
};
