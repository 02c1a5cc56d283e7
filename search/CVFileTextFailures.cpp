/*
 * Remembers files whose text could not be read, as a map from path to a string that describes the
 * file's state at the failure. A file is a known failure only while its present state equals the
 * recorded one. The constructor loads the map from JSON and save writes it back; in between a
 * mutex guards the map and its changed flag.
 */
#include "search/CVFileTextFailures.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/stat.h>

CVFileTextFailures::CVFileTextFailures(const QString& path)
    : m_path(path)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            m_failures.insert(it.key(), it.value().toString());
    }
}

QString CVFileTextFailures::stateOfFile(const QString& filePath)
{
    // A file of 1200 bytes, modified at 100 s 5 ns and with its status changed at 101 s, gives
    // "1200:100.5:101.0".
    struct stat info {};
    if (::stat(QFile::encodeName(filePath).constData(), &info) != 0)
        return QString();
    return QStringLiteral("%1:%2.%3:%4.%5")
        .arg(qint64(info.st_size))
        .arg(qint64(info.st_mtim.tv_sec))
        .arg(qint64(info.st_mtim.tv_nsec))
        .arg(qint64(info.st_ctim.tv_sec))
        .arg(qint64(info.st_ctim.tv_nsec));
}

bool CVFileTextFailures::isKnownFailure(const QString& filePath) const
{
    QString recorded;
    {
        // The lock covers the lookup alone, so a slow disk in stateOfFile does not hold up other
        // threads.
        std::lock_guard lock(m_mutex);
        const auto found = m_failures.constFind(filePath);
        if (found == m_failures.cend())
            return false;
        recorded = *found;
    }
    const QString state = stateOfFile(filePath);
    return !state.isEmpty() && state == recorded;
}

void CVFileTextFailures::recordFailure(const QString& filePath)
{
    const QString state = stateOfFile(filePath);
    std::lock_guard lock(m_mutex);
    // A file that is gone has no state to compare, so an older entry for it is dropped.
    if (state.isEmpty()) {
        m_changed = m_failures.remove(filePath) > 0 || m_changed;
        return;
    }
    if (m_failures.value(filePath) == state)
        return;
    m_failures.insert(filePath, state);
    m_changed = true;
}

void CVFileTextFailures::forget(const QString& filePath)
{
    std::lock_guard lock(m_mutex);
    if (m_failures.remove(filePath) > 0)
        m_changed = true;
}

int CVFileTextFailures::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_failures.size());
}

bool CVFileTextFailures::save()
{
    QJsonObject object;
    {
        std::lock_guard lock(m_mutex);
        if (!m_changed)
            return true;
        for (auto it = m_failures.cbegin(); it != m_failures.cend(); ++it)
            object.insert(it.key(), it.value());
        // Cleared before the write, under the lock: a change recorded during the write sets it
        // again and is kept for the next save. A failed write sets it back below.
        m_changed = false;
    }
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
        if (file.commit())
            return true;
    }
    std::lock_guard lock(m_mutex);
    m_changed = true;
    return false;
}
