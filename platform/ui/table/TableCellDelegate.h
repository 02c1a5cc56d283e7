#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

namespace platform {

class TableView;

// Draws a table's cells from what the view's delegate lets them show, and edits them in a line edit
// that starts with its text selected and notes the key (Tab, Backtab, Return, Escape) that ended it.
class TableCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TableCellDelegate(TableView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Selects what the column's cell chooses (or puts the caret at the end) in the editor last opened,
    // once the item view has shown it (it selects all on its own when it does).
    void selectEditedText(const QModelIndex& index) const;
    // The editor last opened, while it lives.
    QLineEdit* currentEditor() const { return m_editor; }
    void forgetEditor() { m_editor = nullptr; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TableView* m_view;
    mutable QPointer<QLineEdit> m_editor;
};

} // namespace platform
