#pragma once

#include "platform/ui/cell/SearchFieldCell.h"
#include "platform/ui/control/TextField.h"

class QTimer;

namespace platform {

// A text field for search terms: its action goes out as the user types (after a short pause, or at once
// with sendsSearchStringImmediately) or, with sendsWholeSearchString, only on Return. Clearing the field
// sends it too.
class SearchField : public TextField {
    Q_OBJECT

public:
    explicit SearchField(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~SearchField() override;

    SearchFieldCell* searchFieldCell() const { return static_cast<SearchFieldCell*>(cell()); }
    bool sendsWholeSearchString() const { return searchFieldCell()->sendsWholeSearchString(); }
    void setSendsWholeSearchString(bool flag) { searchFieldCell()->setSendsWholeSearchString(flag); }
    bool sendsSearchStringImmediately() const { return searchFieldCell()->sendsSearchStringImmediately(); }
    void setSendsSearchStringImmediately(bool flag) { searchFieldCell()->setSendsSearchStringImmediately(flag); }

    // A short note shown in red at the field's right end, beside the text, with toolTip as the field's
    // tool tip (why the text is not searched); empty strings take it away. The text, and its editor while
    // editing, keep the rest of the field.
    void setMessage(const QString& message, const QString& toolTip = QString());
    QString message() const { return searchFieldCell()->message(); }

    // The pause after typing before an incremental search is sent.
    static constexpr int incrementalSearchDelayMs = 250;

protected:
    void textDidChange() override;
    void returnPressed() override;
    void beginEditing() override;

private:
    QTimer* m_searchTimer;
};

} // namespace platform
