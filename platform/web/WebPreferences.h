#pragma once

#include <QString>

namespace platform {

// The settings of web views, shared by every view that uses the same identifier. The engine runs no
// Java and no plug-ins, so those two settings are kept for the settings files but never take effect.
class WebPreferences {
public:
    // The shared preferences of identifier, made on first use and kept for the run.
    static WebPreferences* preferencesWithIdentifier(const QString& identifier);

    QString identifier() const { return m_identifier; }

    int defaultFixedFontSize() const { return m_defaultFixedFontSize; }
    void setDefaultFixedFontSize(int size) { m_defaultFixedFontSize = size; }
    int defaultFontSize() const { return m_defaultFontSize; }
    void setDefaultFontSize(int size) { m_defaultFontSize = size; }
    QString fixedFontFamily() const { return m_fixedFontFamily; }
    void setFixedFontFamily(const QString& family) { m_fixedFontFamily = family; }
    QString standardFontFamily() const { return m_standardFontFamily; }
    void setStandardFontFamily(const QString& family) { m_standardFontFamily = family; }
    bool isJavaScriptEnabled() const { return m_javaScriptEnabled; }
    void setJavaScriptEnabled(bool flag) { m_javaScriptEnabled = flag; }
    bool isJavaEnabled() const { return m_javaEnabled; }
    void setJavaEnabled(bool flag) { m_javaEnabled = flag; }
    bool arePlugInsEnabled() const { return m_plugInsEnabled; }
    void setPlugInsEnabled(bool flag) { m_plugInsEnabled = flag; }

private:
    explicit WebPreferences(const QString& identifier);

    QString m_identifier;
    int m_defaultFixedFontSize = 13;
    int m_defaultFontSize = 16;
    QString m_fixedFontFamily = QStringLiteral("Courier");
    QString m_standardFontFamily = QStringLiteral("Times");
    bool m_javaScriptEnabled = true;
    bool m_javaEnabled = false;
    bool m_plugInsEnabled = false;
};

} // namespace platform
