#include "platform/web/WebPreferences.h"

#include <QHash>
#include <QWebEngineSettings>

#include <memory>

namespace platform {

WebPreferences::WebPreferences(const QString& identifier)
    : m_identifier(identifier)
{
}

WebPreferences* WebPreferences::preferencesWithIdentifier(const QString& identifier)
{
    // Web views live on the main thread, and so do their preferences.
    static QHash<QString, std::shared_ptr<WebPreferences>> shared;
    std::shared_ptr<WebPreferences>& preferences = shared[identifier];
    if (!preferences)
        preferences.reset(new WebPreferences(identifier));
    return preferences.get();
}

void WebPreferences::applyTo(QWebEngineSettings* settings) const
{
    settings->setFontSize(QWebEngineSettings::DefaultFontSize, m_defaultFontSize);
    settings->setFontSize(QWebEngineSettings::DefaultFixedFontSize, m_defaultFixedFontSize);
    settings->setFontFamily(QWebEngineSettings::StandardFont, m_standardFontFamily);
    settings->setFontFamily(QWebEngineSettings::FixedFont, m_fixedFontFamily);
    settings->setDefaultTextEncoding(m_defaultTextEncodingName);
    settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, m_printsBackgrounds);
}

} // namespace platform
