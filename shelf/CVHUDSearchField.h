#pragma once

#include "platform/ui/control/SearchField.h"
#include "shelf/CVHUDSearchFieldCell.h"

class CVHUDSearchFieldDelegate;

// The shelf's library search field: drawn by CVHUDSearchFieldCell, edited in white, and letting its
// delegate move through the results with Return, the Up and Down arrows and Page Up and Page Down while
// the user types.
class CVHUDSearchField : public platform::SearchField {
    Q_OBJECT

public:
    explicit CVHUDSearchField(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVHUDSearchField() override;

    CVHUDSearchFieldCell* hudCell() const { return static_cast<CVHUDSearchFieldCell*>(cell()); }
    CVHUDSearchFieldDelegate* searchDelegate() const { return m_searchDelegate; }
    void setSearchDelegate(CVHUDSearchFieldDelegate* delegate) { m_searchDelegate = delegate; }

    // A command of the field's editor ("insertNewline:", "moveUp:", "moveDown:", "scrollPageUp:",
    // "scrollPageDown:") with the key event behind it; answers whether the delegate took it.
    bool textViewDoCommandBySelector(const QString& command, const platform::Event& event);
    // The editor command a key stands for, or an empty string.
    static QString commandForKey(int key);

    void mouseDown(const platform::Event& event) override;

protected:
    void beginEditing() override;
    void endEditing(bool cancelled) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    CVHUDSearchFieldDelegate* m_searchDelegate = nullptr;
    QPointer<QWidget> m_filteredEditor;
};
