#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

// Dates typed into fields: read and shown in a date format (the locale's short date and time unless
// one is set); text that reads as no date is refused with "Invalid date and time.".
class CVDateFormatter {
public:
    explicit CVDateFormatter(const QLocale& locale = QLocale());

    QString dateFormat() const { return m_dateFormat; }
    void setDateFormat(const QString& format) { m_dateFormat = format; }

    QString stringForObjectValue(const QVariant& value) const;
    bool getObjectValue(QVariant* object, const QString& string, QString* errorDescription = nullptr) const;

private:
    QLocale m_locale;
    QString m_dateFormat;
};
