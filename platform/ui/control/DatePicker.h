/*
 * Declares a date control that keeps its value in the cell inherited from Control and shows it in
 * a child Qt editor, within optional limits.
 */
#pragma once

#include "platform/ui/control/Control.h"

#include <QDateTime>

class QDateTimeEdit;

namespace platform {

// A date and time field with stepper, showing the elements asked for; each change sends the action.
class DatePicker : public Control {
    Q_OBJECT

public:
    // Bit masks to be combined with or, one date form with one time form. Each longer form
    // includes the bits of its shorter one.
    enum Element : unsigned { HourMinute = 0x000c, HourMinuteSecond = 0x000e, YearMonth = 0x00c0, YearMonthDay = 0x00e0 };

    explicit DatePicker(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~DatePicker() override;

    QDateTime dateValue() const { return objectValue().toDateTime(); }
    void setDateValue(const QDateTime& date);
    QDateTime minDate() const { return m_minDate; }
    void setMinDate(const QDateTime& date);
    QDateTime maxDate() const { return m_maxDate; }
    void setMaxDate(const QDateTime& date);
    unsigned datePickerElements() const { return m_elements; }
    void setDatePickerElements(unsigned elements);

    // Clamps to the limits first; setDateValue and the inherited value setters pass through it.
    void setObjectValue(const QVariant& value) override;
    void drawRect(const QRectF& dirtyRect) override;
    QSize sizeHint() const override;

protected:
    const KeyValueAccessors* accessors() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QDateTime clamped(const QDateTime& date) const;

    // Owned by this widget as its Qt parent.
    QDateTimeEdit* m_editor;
    QDateTime m_minDate;
    QDateTime m_maxDate;
    unsigned m_elements = YearMonthDay;
    // True while code writes to the editor, which keeps its change signal from sending the action.
    bool m_updating = false;
};

} // namespace platform
