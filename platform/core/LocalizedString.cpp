/*
 * Keeps one process-wide set of tables, each mapping English text to its translation, with lookup
 * and registration sharing one mutex.
 */
#include "platform/core/LocalizedString.h"

#include <mutex>

namespace platform {

namespace {

struct Tables {
    std::mutex mutex;
    QHash<QString, QHash<QString, QString>> tables;
};

Tables& tables()
{
    static Tables instance;
    return instance;
}

} // namespace

QString localizedString(const QString& englishText, const QString& table)
{
    Tables& all = tables();
    std::lock_guard lock(all.mutex);
    auto it = all.tables.constFind(table);
    if (it == all.tables.constEnd())
        return englishText;
    return it->value(englishText, englishText);
}

void registerLocalizedStrings(const QString& table, const QHash<QString, QString>& translations)
{
    Tables& all = tables();
    std::lock_guard lock(all.mutex);
    // Merges into the table, creating it on first use; a text registered again takes the newer
    // translation.
    all.tables[table].insert(translations);
}

} // namespace platform
