/*
 * Wraps a Qt date-time editor as a control, keeping the date both in the cell and in the editor.
 * Dates set from code are clamped, stored and copied to the editor with m_updating raised; edits
 * by the user come back through the editor's signal, are stored and send the action.
 */
#include "platform/ui/control/DatePicker.h"

#include "platform/core/Accessors.h"

#include <QDateTimeEdit>

namespace platform {

DatePicker::DatePicker(const QRectF& frame, QWidget* parent) : Control(frame, parent), m_editor(new QDateTimeEdit(this))
{
    m_editor->setCalendarPopup(false);
    setDatePickerElements(YearMonthDay);
    // The signal is connected only after the first date is in place, so construction sends no
    // action.
    Control::setObjectValue(QDateTime::currentDateTime());
    m_editor->setDateTime(dateValue());
    setFocusProxy(m_editor);
    connect(m_editor, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& date) {
        if (m_updating)
            return;
        // Calls the base version, since the override would write the date back into the editor
        // that just reported it.
        Control::setObjectValue(date);
        sendAction(action(), target());
    });
}

DatePicker::~DatePicker() = default;

const KeyValueAccessors* DatePicker::accessors() const
{
    static const Accessors<DatePicker> table =
        Accessors<DatePicker>(Control::accessors()).property("dateValue", &DatePicker::dateValue, &DatePicker::setDateValue);
    return &table;
}

// An invalid limit counts as none. The maximum is applied last, so it wins if the limits cross.
QDateTime DatePicker::clamped(const QDateTime& date) const
{
    QDateTime result = date;
    if (m_minDate.isValid() && result < m_minDate)
        result = m_minDate;
    if (m_maxDate.isValid() && result > m_maxDate)
        result = m_maxDate;
    return result;
}

void DatePicker::setObjectValue(const QVariant& value)
{
    const QDateTime date = clamped(value.toDateTime());
    Control::setObjectValue(date);
    m_updating = true;
    m_editor->setDateTime(date);
    m_updating = false;
}

void DatePicker::setDateValue(const QDateTime& date) { setObjectValue(date); }

void DatePicker::setMinDate(const QDateTime& date)
{
    m_minDate = date;
    if (date.isValid())
        m_editor->setMinimumDateTime(date);
    else
        m_editor->clearMinimumDateTime();
    // Setting the current date again pulls it inside the new limit.
    setObjectValue(dateValue());
}

void DatePicker::setMaxDate(const QDateTime& date)
{
    m_maxDate = date;
    if (date.isValid())
        m_editor->setMaximumDateTime(date);
    else
        m_editor->clearMaximumDateTime();
    setObjectValue(dateValue());
}

void DatePicker::setDatePickerElements(unsigned elements)
{
    m_elements = elements;
    QStringList parts;
    // The longer form is tested first because it contains the shorter one's bits. For example,
    // 0x00ec gives "yyyy-MM-dd HH:mm".
    if ((elements & YearMonthDay) == YearMonthDay)
        parts.append(QStringLiteral("yyyy-MM-dd"));
    else if (elements & YearMonth)
        parts.append(QStringLiteral("yyyy-MM"));
    if ((elements & HourMinuteSecond) == HourMinuteSecond)
        parts.append(QStringLiteral("HH:mm:ss"));
    else if (elements & HourMinute)
        parts.append(QStringLiteral("HH:mm"));
    m_editor->setDisplayFormat(parts.join(QLatin1Char(' ')));
    updateGeometry();
}

// Left empty because the child editor covers the control and paints itself.
void DatePicker::drawRect(const QRectF&) {}

QSize DatePicker::sizeHint() const { return m_editor->sizeHint(); }

void DatePicker::resizeEvent(QResizeEvent* event)
{
    Control::resizeEvent(event);
    m_editor->setGeometry(rect());
}

} // namespace platform
