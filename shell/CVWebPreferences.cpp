/*
 * Keeps the preference values it is given in plain members and writes one CVStandInLog line per
 * call; the setters compare nothing, so setting the same value again is logged again.
 */
#include "shell/CVWebPreferences.h"

#include "shell/CVStandInLog.h"

CVWebPreferences::CVWebPreferences(const QString& identifier) : m_identifier(identifier)
{
    CVStandInLog::record(QStringLiteral("CVWebPreferences init ") + identifier);
}

void CVWebPreferences::setCacheModel(int model)
{
    m_cacheModel = model;
    CVStandInLog::record(QStringLiteral("CVWebPreferences setCacheModel %1").arg(model));
}

void CVWebPreferences::setAutosaves(bool flag)
{
    m_autosaves = flag;
    CVStandInLog::record(QStringLiteral("CVWebPreferences setAutosaves %1").arg(flag ? 1 : 0));
}

// Static, so no object keeps the three values: they go only into the log line.
void CVWebPreferences::setSharedURLCache(qint64 memoryCapacity, qint64 diskCapacity, const QString& diskPath)
{
    CVStandInLog::record(
        QStringLiteral("CVWebPreferences setSharedURLCache %1 %2 %3").arg(memoryCapacity).arg(diskCapacity).arg(diskPath));
}
