/*
 * Keeps one settings object per identifier, filled from the user defaults when it is made and
 * written back as settings change. The setters for saved settings reject unusable values and pass
 * the rest to change, which stores, saves and announces them in that order. Views pick the values
 * up through applyTo, which copies them into an engine page's settings.
 */
#include "platform/web/WebPreferences.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include <QHash>
#include <QWebEngineSettings>

#include <memory>

namespace platform {

const QString WebPreferences::ChangedNotification = QStringLiteral("WebPreferencesChangedNotification");
const QString WebPreferences::IdentifierKey = QStringLiteral("identifier");

namespace {

// These endings are part of the keys on disk, so renaming one loses the values saved under it. The
// identifier "Reader" stores its font size under "ReaderWebKitDefaultFontSize".
constexpr const char* FixedFontSizeSuffix = "WebKitDefaultFixedFontSize";
constexpr const char* FontSizeSuffix = "WebKitDefaultFontSize";
constexpr const char* FixedFontSuffix = "WebKitFixedFont";
constexpr const char* StandardFontSuffix = "WebKitStandardFont";
constexpr const char* JavaSuffix = "WebKitJavaEnabled";
constexpr const char* JavaScriptSuffix = "WebKitJavaScriptEnabled";
constexpr const char* PlugInsSuffix = "WebKitPluginsEnabled";

// Sizes outside this range are not kept: the engine would show nothing readable.
bool isUsableSize(qint64 size) { return size >= 1 && size <= 512; }

// The overload is chosen by the type of the field that change is given; a setting of a new type
// needs its own one here.
void save(int value, const QString& key) { UserDefaults::standardUserDefaults().setInteger(value, key); }
void save(bool value, const QString& key) { UserDefaults::standardUserDefaults().setBool(value, key); }
void save(const QString& value, const QString& key) { UserDefaults::standardUserDefaults().setObject(value, key); }

} // namespace

WebPreferences::WebPreferences(const QString& identifier)
    : m_identifier(identifier)
{
    // Values saved by an earlier run override the built-in ones; a value of the wrong kind is ignored.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The value is tested at 64 bits before it is narrowed: 4294967312 would turn into 16 as an
    // int, but fails the range check and leaves the default. Text that reads as a number, such as
    // "14", is accepted.
    auto readSize = [&](const char* suffix, int& member) {
        const QVariant value = defaults.objectForKey(defaultsKey(suffix));
        bool ok = false;
        const qint64 size = value.toLongLong(&ok);
        if (value.isValid() && ok && isUsableSize(size))
            member = int(size);
    };
    auto readFamily = [&](const char* suffix, QString& member) {
        const QVariant value = defaults.objectForKey(defaultsKey(suffix));
        if (value.typeId() == QMetaType::QString && !value.toString().trimmed().isEmpty())
            member = value.toString();
    };
    // Only a key that is present overrides the built-in value, so JavaScript stays on when nothing
    // was saved for it.
    auto readFlag = [&](const char* suffix, bool& member) {
        if (defaults.hasKey(defaultsKey(suffix)))
            member = defaults.boolForKey(defaultsKey(suffix));
    };
    // The fields are written directly, not through the setters, so reading saves nothing back and
    // posts no notification.
    readSize(FixedFontSizeSuffix, m_defaultFixedFontSize);
    readSize(FontSizeSuffix, m_defaultFontSize);
    readFamily(FixedFontSuffix, m_fixedFontFamily);
    readFamily(StandardFontSuffix, m_standardFontFamily);
    readFlag(JavaSuffix, m_javaEnabled);
    readFlag(JavaScriptSuffix, m_javaScriptEnabled);
    readFlag(PlugInsSuffix, m_plugInsEnabled);
}

QString WebPreferences::defaultsKey(const char* suffix) const { return m_identifier + QLatin1String(suffix); }

// The field and the saved value are both updated before the notification goes out, so an observer
// that reads either sees the new value. An equal value returns early: setting the font size to 16
// while it is 16 neither saves nor notifies.
template <typename T>
void WebPreferences::change(T& member, const T& value, const char* suffix)
{
    if (member == value)
        return;
    member = value;
    save(value, defaultsKey(suffix));
    NotificationCenter::defaultCenter().postNotificationName(ChangedNotification, nullptr, {{IdentifierKey, m_identifier}});
}

// A size outside 1 to 512, such as 0 or 600, is dropped silently and the earlier one stays.
void WebPreferences::setDefaultFixedFontSize(int size)
{
    if (isUsableSize(size))
        change(m_defaultFixedFontSize, size, FixedFontSizeSuffix);
}

void WebPreferences::setDefaultFontSize(int size)
{
    if (isUsableSize(size))
        change(m_defaultFontSize, size, FontSizeSuffix);
}

// Trimming serves only the test for a blank name; the family is kept and saved exactly as given.
void WebPreferences::setFixedFontFamily(const QString& family)
{
    if (!family.trimmed().isEmpty())
        change(m_fixedFontFamily, family, FixedFontSuffix);
}

void WebPreferences::setStandardFontFamily(const QString& family)
{
    if (!family.trimmed().isEmpty())
        change(m_standardFontFamily, family, StandardFontSuffix);
}

void WebPreferences::setJavaScriptEnabled(bool flag) { change(m_javaScriptEnabled, flag, JavaScriptSuffix); }
void WebPreferences::setJavaEnabled(bool flag) { change(m_javaEnabled, flag, JavaSuffix); }
void WebPreferences::setPlugInsEnabled(bool flag) { change(m_plugInsEnabled, flag, PlugInsSuffix); }

// The table owns the objects, so callers must not delete the pointer. It stays valid when the
// table grows, because only the shared pointers move. The constructor is private, which is why new
// is used and not make_shared.
WebPreferences* WebPreferences::preferencesWithIdentifier(const QString& identifier)
{
    // Web views live on the main thread, and so do their preferences.
    static QHash<QString, std::shared_ptr<WebPreferences>> shared;
    std::shared_ptr<WebPreferences>& preferences = shared[identifier];
    if (!preferences)
        preferences.reset(new WebPreferences(identifier));
    return preferences.get();
}

// Copies the values as they are now; later changes need another call. That matters most for the
// encoding and background printing, whose setters post no notification.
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
