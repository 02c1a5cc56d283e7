#include "platform/web/WebPreferences.h"

#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/panel/Alert.h"

#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QWebEngineSettings>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

const QString WebPreferences::ChangedNotification = QStringLiteral("WebPreferencesChangedNotification");
const QString WebPreferences::IdentifierKey = QStringLiteral("identifier");

namespace {

constexpr const char* FixedFontSizeSuffix = "WebKitDefaultFixedFontSize";
constexpr const char* FontSizeSuffix = "WebKitDefaultFontSize";
constexpr const char* FixedFontSuffix = "WebKitFixedFont";
constexpr const char* StandardFontSuffix = "WebKitStandardFont";
constexpr const char* JavaSuffix = "WebKitJavaEnabled";
constexpr const char* JavaScriptSuffix = "WebKitJavaScriptEnabled";
constexpr const char* PlugInsSuffix = "WebKitPluginsEnabled";
constexpr const char* StyleSheetEnabledSuffix = "WebKitUserStyleSheetEnabledPreferenceKey";
constexpr const char* StyleSheetLocationSuffix = "WebKitUserStyleSheetLocationPreferenceKey";

const QString FileErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr qint64 FileReadNoPermissionError = 257;
constexpr qint64 FileReadNoSuchFileError = 260;
constexpr qint64 FileReadUnknownError = 256;
constexpr qint64 FileReadInapplicableStringEncodingError = 261;
constexpr qint64 FileReadTooLargeError = 263;
constexpr qint64 FileReadUnsupportedSchemeError = 262;

// The identity and text of one reading of a style sheet file.
struct StyleSheetFile {
    qint64 device = -1;
    qint64 inode = -1;
    qint64 size = -1;
    qint64 modified = -1;
    QString text;
};

Error styleSheetError(qint64 code, const QString& path, const QString& description)
{
    Error error = Error::make(FileErrorDomain, code, description);
    error.setFilePath(path);
    return error;
}

// Opens without following the path into anything but a regular file (a pipe or device would block or
// never end), checks the size before reading, and decodes strictly as UTF-8. When known (same file,
// size and time as the last reading), the text is not read again.
bool readStyleSheet(const QString& path, StyleSheetFile* file, const StyleSheetFile* known, Error* error)
{
    const QString name = QFileInfo(path).fileName();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        if (error)
            *error = styleSheetError(code == ENOENT || code == ENOTDIR ? FileReadNoSuchFileError
                                     : code == EACCES || code == EPERM ? FileReadNoPermissionError
                                                                       : FileReadUnknownError,
                                     path,
                                     formatString(localizedString(QStringLiteral("The file “%@” cannot be opened: %@.")), name,
                                                  QString::fromLocal8Bit(std::strerror(code))));
        return false;
    }
    struct FileCloser {
        int fd;
        ~FileCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (error)
            *error = styleSheetError(FileReadUnknownError, path,
                                     formatString(localizedString(QStringLiteral("“%@” is not a file.")), name));
        return false;
    }
    if (info.st_size > WebPreferences::MaximumUserStyleSheetBytes) {
        if (error)
            *error = styleSheetError(FileReadTooLargeError, path,
                                     formatString(localizedString(QStringLiteral("The file “%@” is larger than %ld KB.")), name,
                                                  qint64(WebPreferences::MaximumUserStyleSheetBytes / 1024)));
        return false;
    }
    file->device = qint64(info.st_dev);
    file->inode = qint64(info.st_ino);
    file->size = qint64(info.st_size);
    file->modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (known && known->device == file->device && known->inode == file->inode && known->size == file->size
        && known->modified == file->modified) {
        file->text = known->text;
        return true;
    }
    // The size may have grown since fstat: one byte past the limit is enough to tell.
    QByteArray bytes(WebPreferences::MaximumUserStyleSheetBytes + 1, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int code = errno;
            if (error)
                *error = styleSheetError(FileReadUnknownError, path,
                                         formatString(localizedString(QStringLiteral("The file “%@” cannot be read: %@.")), name,
                                                      QString::fromLocal8Bit(std::strerror(code))));
            return false;
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total > WebPreferences::MaximumUserStyleSheetBytes) {
        if (error)
            *error = styleSheetError(FileReadTooLargeError, path,
                                     formatString(localizedString(QStringLiteral("The file “%@” is larger than %ld KB.")), name,
                                                  qint64(WebPreferences::MaximumUserStyleSheetBytes / 1024)));
        return false;
    }
    bytes.truncate(total);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar(0))) {
        if (error)
            *error = styleSheetError(FileReadInapplicableStringEncodingError, path,
                                     formatString(localizedString(QStringLiteral("The file “%@” is not UTF-8 text.")), name));
        return false;
    }
    file->text = std::move(text);
    return true;
}

// Sizes outside this range are not kept: the engine would show nothing readable.
bool isUsableSize(qint64 size) { return size >= 1 && size <= 512; }

void save(int value, const QString& key) { UserDefaults::standardUserDefaults().setInteger(value, key); }
void save(bool value, const QString& key) { UserDefaults::standardUserDefaults().setBool(value, key); }
void save(const QString& value, const QString& key) { UserDefaults::standardUserDefaults().setObject(value, key); }

} // namespace

WebPreferences::WebPreferences(const QString& identifier)
    : m_identifier(identifier)
{
    // Values saved by an earlier run override the built-in ones; a value of the wrong kind is ignored.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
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
    auto readFlag = [&](const char* suffix, bool& member) {
        if (defaults.hasKey(defaultsKey(suffix)))
            member = defaults.boolForKey(defaultsKey(suffix));
    };
    readSize(FixedFontSizeSuffix, m_defaultFixedFontSize);
    readSize(FontSizeSuffix, m_defaultFontSize);
    readFamily(FixedFontSuffix, m_fixedFontFamily);
    readFamily(StandardFontSuffix, m_standardFontFamily);
    readFlag(JavaSuffix, m_javaEnabled);
    readFlag(JavaScriptSuffix, m_javaScriptEnabled);
    readFlag(PlugInsSuffix, m_plugInsEnabled);
    readFlag(StyleSheetEnabledSuffix, m_userStyleSheetEnabled);
    const QVariant location = defaults.objectForKey(defaultsKey(StyleSheetLocationSuffix));
    if (location.typeId() == QMetaType::QString)
        m_userStyleSheetLocation = QUrl(location.toString());
}

QString WebPreferences::defaultsKey(const char* suffix) const { return m_identifier + QLatin1String(suffix); }

template <typename T>
void WebPreferences::change(T& member, const T& value, const char* suffix)
{
    if (member == value)
        return;
    member = value;
    save(value, defaultsKey(suffix));
    NotificationCenter::defaultCenter().postNotificationName(ChangedNotification, nullptr, {{IdentifierKey, m_identifier}});
}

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

void WebPreferences::setUserStyleSheetEnabled(bool flag) { change(m_userStyleSheetEnabled, flag, StyleSheetEnabledSuffix); }

void WebPreferences::setUserStyleSheetLocation(const QUrl& location)
{
    if (location == m_userStyleSheetLocation)
        return;
    m_userStyleSheetLocation = location;
    m_reportedStyleSheet = QUrl();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (location.isEmpty())
        defaults.removeObjectForKey(defaultsKey(StyleSheetLocationSuffix));
    else
        defaults.setObject(location.toString(), defaultsKey(StyleSheetLocationSuffix));
    NotificationCenter::defaultCenter().postNotificationName(ChangedNotification, nullptr, {{IdentifierKey, m_identifier}});
}

bool WebPreferences::readStyleSheetFile(const QString& path, QString* text, Error* error)
{
    StyleSheetFile file;
    if (!readStyleSheet(path, &file, nullptr, error))
        return false;
    if (text)
        *text = file.text;
    return true;
}

QString WebPreferences::userStyleSheetText()
{
    if (!m_userStyleSheetEnabled || m_userStyleSheetLocation.isEmpty())
        return QString();
    const QUrl location = m_userStyleSheetLocation;
    Error error;
    StyleSheetFile file;
    bool read = false;
    if (!location.isLocalFile()) {
        error = styleSheetError(FileReadUnsupportedSchemeError, QString(),
                                localizedString(QStringLiteral("Only a style sheet file on this computer can be used.")));
    } else {
        const QString path = location.toLocalFile();
        StyleSheetFile known;
        if (m_styleSheetReading.path == path) {
            known.device = m_styleSheetReading.device;
            known.inode = m_styleSheetReading.inode;
            known.size = m_styleSheetReading.size;
            known.modified = m_styleSheetReading.modified;
            known.text = m_styleSheetReading.text;
        }
        read = readStyleSheet(path, &file, m_styleSheetReading.path == path ? &known : nullptr, &error);
        if (read)
            m_styleSheetReading = {path, file.device, file.inode, file.size, file.modified, file.text};
    }
    if (read) {
        m_reportedStyleSheet = QUrl();
        return file.text;
    }
    m_styleSheetReading = {};
    if (m_reportedStyleSheet != location) {
        m_reportedStyleSheet = location;
        const QString shown = location.isLocalFile() ? QFileInfo(location.toLocalFile()).fileName() : location.toDisplayString();
        std::fprintf(stderr, "%s\n",
                     qPrintable(formatString(QStringLiteral("User style sheet %@ not used: %@"), location.toDisplayString(),
                                             error.description())));
        // Told after the page that asked has been set up, never in the middle of it.
        MainThread::performLater([shown, reason = error.localizedDescription()] {
            Alert alert;
            alert.setMessageText(formatString(localizedString(QStringLiteral("The style sheet “%@” cannot be used.")), shown));
            alert.setInformativeText(
                formatString(localizedString(QStringLiteral("%@ Web pages are shown without it.")), reason));
            alert.addButtonWithTitle(localizedString(QStringLiteral("OK")));
            alert.runModal();
        });
    }
    return QString();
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
