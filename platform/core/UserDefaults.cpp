/*
 * Holds settings in a map that is read from a property list at construction and written back after
 * changes. Typed getters go through objectForKey() and convert a copy, while setters end in
 * setObject(), which announces the change, marks the map dirty and queues a write. synchronize()
 * does the writing, whether called from the queue, by a caller or by the destructor. One mutex
 * guards the map and the write flags; it is not recursive, so it must be released before calling
 * another method that locks it.
 */
#include "platform/core/UserDefaults.h"

#include "platform/core/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

namespace platform {

namespace {

// Only the first letter matters for words, so "yes" and "T" are true. Other text must parse as a
// whole number: "12" is true, while "no", "0" and "0.5" are false.
bool boolFromString(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
        || trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || trimmed.startsWith(QLatin1Char('Y'), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1Char('T'), Qt::CaseInsensitive))
        return true;
    return trimmed.toLongLong() != 0;
}

// An unset and an empty XDG_CONFIG_HOME are treated alike, falling back to .config in the home
// folder.
QString configurationFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Corvale");
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath, bool readOnly)
    : m_filePath(filePath)
    , m_readOnly(readOnly)
    , m_writeContext(std::make_unique<QObject>())
{
    load();
}

// Saves changes whose queued write has not run yet; that write is dropped together with
// m_writeContext.
UserDefaults::~UserDefaults()
{
    synchronize();
}

QString UserDefaults::standardFilePath()
{
    return configurationFolder() + QStringLiteral("/com.halvern.Corvale.plist");
}

// Built on the first call, and queued writes run on the loop of the thread that made that call.
UserDefaults& UserDefaults::standardUserDefaults()
{
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

std::unique_ptr<UserDefaults> UserDefaults::foreignDomain(const QString& domainName)
{
    Q_UNUSED(domainName);
    // Opened read-only: values set on the result change its map but are not written by
    // synchronize().
    return std::make_unique<UserDefaults>(QString(), true);
}

void UserDefaults::load()
{
    // No file yet is a normal start with an empty map, not an error.
    if (m_filePath.isEmpty() || !QFileInfo::exists(m_filePath))
        return;
    Error error;
    const QVariant root = PropertyList::fromFile(m_filePath, nullptr, &error);
    // A list that parses but has something other than a dictionary at its root counts as
    // unreadable too, and the map stays empty.
    if (root.metaType().id() == QMetaType::QVariantMap) {
        m_values = root.toMap();
        return;
    }
    // An unreadable settings file is kept aside for inspection rather than overwritten by the next save.
    const QString aside = m_filePath + QStringLiteral(".unreadable");
    QFile::remove(aside);
    const bool moved = !m_readOnly && QFile::rename(m_filePath, aside);
    std::fprintf(stderr, "Could not read the settings file %s (%s)%s\n", qPrintable(m_filePath),
                 qPrintable(error.localizedDescription()),
                 moved ? qPrintable(QStringLiteral("; kept it as ") + aside) : "");
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.constFind(key);
        const bool present = it != m_values.constEnd();
        // An invalid value means removal, which changes nothing if the key is absent. The type is
        // compared as well because QVariant finds integer 1 and double 1.0 equal, yet replacing
        // one with the other must be stored.
        if (!value.isValid() ? !present : (present && it.value() == value && it.value().metaType() == value.metaType()))
            return;
    }
    // Called without the lock, as is didChangeValueForKey(): an observer reading a setting from
    // either call would otherwise deadlock.
    willChangeValueForKey(key);
    {
        std::lock_guard lock(m_mutex);
        if (value.isValid())
            m_values.insert(key, value);
        else
            m_values.remove(key);
        // Set under the same lock as the edit, so synchronize() cannot see a changed map that is
        // marked as saved.
        m_dirty = true;
    }
    didChangeValueForKey(key);
    scheduleWrite();
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    setObject(QVariant(), key);
}

bool UserDefaults::hasKey(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

// A missing key is false. Numbers are true when not zero, so a stored 0.5 is true although the
// string "0.5" is not.
bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return false;
    case QMetaType::QString:
        return boolFromString(value.toString());
    case QMetaType::Bool:
        return value.toBool();
    default:
        return value.toDouble() != 0;
    }
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    // Parsed as a double so that text with a fraction works: " 3.7 " gives 3, and text that is no
    // number gives 0.
    if (value.metaType().id() == QMetaType::QString)
        return qint64(value.toString().trimmed().toDouble());
    // The cast cuts toward zero, 2.7 to 2 and -2.7 to -2, matching the string case instead of
    // leaving the rounding to QVariant.
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float)
        return qint64(value.toDouble());
    return value.toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::QString)
        return value.toString().trimmed().toDouble();
    return value.toDouble();
}

float UserDefaults::floatForKey(const QString& key) const
{
    return float(doubleForKey(key));
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // QVariant would give "true" or "false" here; this keeps booleans in the same form as
        // numbers.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toString();
    // Lists, dictionaries, dates and raw data are not turned into text, and neither is a missing
    // key.
    default:
        return {};
    }
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    // Checked by exact type, because toByteArray() would also convert a string.
    return value.metaType().id() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    const int type = value.metaType().id();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList ? value.toList() : QVariantList();
}

QStringList UserDefaults::stringArrayForKey(const QString& key) const
{
    QStringList strings;
    for (const QVariant& element : arrayForKey(key)) {
        // All or nothing: a list holding "a" and 3 gives an empty list, not just "a".
        if (element.metaType().id() != QMetaType::QString)
            return {};
        strings.append(element.toString());
    }
    return strings;
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.metaType().id() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QDateTime UserDefaults::dateForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.metaType().id() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

void UserDefaults::setBool(bool value, const QString& key)
{
    setObject(value, key);
}

void UserDefaults::setInteger(qint64 value, const QString& key)
{
    setObject(value, key);
}

void UserDefaults::setDouble(double value, const QString& key)
{
    setObject(value, key);
}

void UserDefaults::setFloat(float value, const QString& key)
{
    // Widened so that one type is stored for both setters. 0.1f is kept as about 0.100000001, and
    // floatForKey() narrows it back to the same float.
    setObject(double(value), key);
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

QVariant UserDefaults::valueForKey(const QString& key) const
{
    return objectForKey(key);
}

void UserDefaults::setValueForKey(const QVariant& value, const QString& key)
{
    setObject(value, key);
}

void UserDefaults::scheduleWrite()
{
    if (m_readOnly || m_filePath.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        // Without an application object there is no loop to queue on; the map stays dirty until
        // synchronize() is called or the destructor runs.
        if (m_writeScheduled || !QCoreApplication::instance())
            return;
        m_writeScheduled = true;
    }
    // Many settings change together (an upgrade step writes dozens): one write per event-loop pass.
    QMetaObject::invokeMethod(
        m_writeContext.get(),
        [this] {
            {
                std::lock_guard lock(m_mutex);
                // Cleared before the write, so a change arriving during or after it queues
                // another. The inner scope frees the mutex that synchronize() takes next.
                m_writeScheduled = false;
            }
            synchronize();
        },
        Qt::QueuedConnection);
}

bool UserDefaults::synchronize(Error* error)
{
    // Held through the whole write, so no change can slip in between saving the map and clearing
    // m_dirty. Readers wait meanwhile.
    std::lock_guard lock(m_mutex);
    // True here means there was nothing to write or this store is not written at all.
    if (!m_dirty || m_readOnly || m_filePath.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    Error failure;
    if (!PropertyList::writeToFile(m_values, m_filePath, PropertyListFormat::Xml, true, &failure)) {
        std::fprintf(stderr, "Could not write the settings file %s: %s\n", qPrintable(m_filePath),
                     qPrintable(failure.localizedDescription()));
        setError(error, failure);
        // m_dirty stays set, so the next synchronize() tries again.
        return false;
    }
    m_dirty = false;
    return true;
}

} // namespace platform
