#pragma once

#include <QString>

class QWebEngineSettings;

namespace platform {

// The settings of web views, shared by every view that uses the same identifier. The engine runs no
// Java and no plug-ins, so those two settings are kept for the settings files but never take effect;
// the cache model and page cache are kept likewise (the engine keeps its cache in memory).
//
// The fonts, sizes and the Java, JavaScript and plug-in switches are saved in the user defaults under
// the identifier followed by "WebKitDefaultFixedFontSize", "WebKitDefaultFontSize", "WebKitFixedFont",
// "WebKitStandardFont", "WebKitJavaEnabled", "WebKitJavaScriptEnabled" and "WebKitPluginsEnabled": read
// when the preferences are made, written by every change of them. A change posts
// ChangedNotification (object nil, user info IdentifierKey: the identifier), which the views of the
// identifier follow.
class WebPreferences {
public:
    static const QString ChangedNotification;
    static const QString IdentifierKey;

    // The shared preferences of identifier, made on first use and kept for the run.
    static WebPreferences* preferencesWithIdentifier(const QString& identifier);

    QString identifier() const { return m_identifier; }

    int defaultFixedFontSize() const { return m_defaultFixedFontSize; }
    void setDefaultFixedFontSize(int size);
    int defaultFontSize() const { return m_defaultFontSize; }
    void setDefaultFontSize(int size);
    QString fixedFontFamily() const { return m_fixedFontFamily; }
    void setFixedFontFamily(const QString& family);
    QString standardFontFamily() const { return m_standardFontFamily; }
    void setStandardFontFamily(const QString& family);
    bool isJavaScriptEnabled() const { return m_javaScriptEnabled; }
    void setJavaScriptEnabled(bool flag);
    bool isJavaEnabled() const { return m_javaEnabled; }
    void setJavaEnabled(bool flag);
    bool arePlugInsEnabled() const { return m_plugInsEnabled; }
    void setPlugInsEnabled(bool flag);
    bool shouldPrintBackgrounds() const { return m_printsBackgrounds; }
    void setShouldPrintBackgrounds(bool flag) { m_printsBackgrounds = flag; }
    // 0 document viewer (no page cache), 1 document browser, 2 primary web browser.
    int cacheModel() const { return m_cacheModel; }
    void setCacheModel(int model) { m_cacheModel = model; }
    bool usesPageCache() const { return m_usesPageCache; }
    void setUsesPageCache(bool flag) { m_usesPageCache = flag; }
    QString defaultTextEncodingName() const { return m_defaultTextEncodingName; }
    void setDefaultTextEncodingName(const QString& name) { m_defaultTextEncodingName = name; }

    // Puts the fonts, sizes, encoding and background printing into an engine page's settings. Scripts
    // are left to the view, which decides them per page.
    void applyTo(QWebEngineSettings* settings) const;

private:
    explicit WebPreferences(const QString& identifier);
    QString defaultsKey(const char* suffix) const;
    // Saves value under the key of suffix and tells the views, when value differs from what is kept.
    template <typename T>
    void change(T& member, const T& value, const char* suffix);

    QString m_identifier;
    int m_defaultFixedFontSize = 13;
    int m_defaultFontSize = 16;
    QString m_fixedFontFamily = QStringLiteral("Courier");
    QString m_standardFontFamily = QStringLiteral("Times");
    bool m_javaScriptEnabled = true;
    bool m_javaEnabled = false;
    bool m_plugInsEnabled = false;
    bool m_printsBackgrounds = false;
    int m_cacheModel = 1;
    bool m_usesPageCache = true;
    QString m_defaultTextEncodingName = QStringLiteral("utf-8");
};

} // namespace platform
