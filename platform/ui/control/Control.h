#pragma once

#include "platform/ui/app/ValidatedUserInterfaceItem.h"
#include "platform/ui/cell/Cell.h"
#include "platform/ui/view/View.h"

#include <memory>

namespace platform {

// A view that owns a cell: it draws through the cell, hands mouse-downs to the cell's tracking loop and
// sends the cell's action (to its target, or through the responder chain) with itself as sender.
// Controls are flipped.
class Control : public View, public ValidatedUserInterfaceItem {
    Q_OBJECT

public:
    explicit Control(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    Control(std::unique_ptr<Cell> cell, const QRectF& frame, QWidget* parent = nullptr);
    ~Control() override;

    bool isFlipped() const override { return true; }

    Cell* cell() const { return m_cell.get(); }
    void setCell(std::unique_ptr<Cell> cell);

    QVariant objectValue() const { return m_cell->objectValue(); }
    virtual void setObjectValue(const QVariant& value);
    QString stringValue() const { return m_cell->stringValue(); }
    void setStringValue(const QString& value) { setObjectValue(value); }
    int intValue() const { return m_cell->intValue(); }
    qint64 integerValue() const { return m_cell->integerValue(); }
    double doubleValue() const { return m_cell->doubleValue(); }
    void setIntValue(int value) { setObjectValue(value); }
    void setIntegerValue(qint64 value) { setObjectValue(value); }
    void setDoubleValue(double value) { setObjectValue(value); }

    QString action() const override { return m_cell->action(); }
    void setAction(const QString& action) { m_cell->setAction(action); }
    QObject* target() const { return m_cell->target(); }
    void setTarget(QObject* target) { m_cell->setTarget(target); }
    int tag() const override { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QFont font() const { return m_cell->font(); }
    void setFont(const QFont& font);
    TextAlignment alignment() const { return m_cell->alignment(); }
    void setAlignment(TextAlignment alignment);
    bool isContinuous() const { return m_cell->isContinuous(); }
    void setContinuous(bool flag) { m_cell->setContinuous(flag); }
    bool isEnabled() const { return QWidget::isEnabled(); }
    void setEnabled(bool enabled);
    Cell::ControlSize controlSize() const { return m_cell->controlSize(); }
    void setControlSize(Cell::ControlSize size) { m_cell->setControlSize(size); }

    // Sends action to target (none: the responder chain) with this control as sender.
    virtual bool sendAction(const QString& action, QObject* target);
    // A click from the keyboard or a script: highlights, then acts as a click inside the control.
    Q_INVOKABLE virtual void performClick(QObject* sender);
    void sizeToFit();
    void updateCell(Cell* cell);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    void drawRect(const QRectF& dirtyRect) override;
    void mouseDown(const Event& event) override;

protected:
    const KeyValueAccessors* accessors() const override;
    void changeEvent(QEvent* event) override;
    // After a click ended inside: the default sends the action (continuous cells have sent theirs already).
    virtual void didTrackMouseUpInside();

private:
    std::unique_ptr<Cell> m_cell;
    int m_tag = 0;
};

} // namespace platform
