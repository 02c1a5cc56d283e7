#pragma once

#include <QString>

// The program's shared web preferences and the web engine's shared cache. A stand-in until the web engine
// part of the program arrives: it keeps what it is given and notes each request in CVStandInLog.
class CVWebPreferences {
public:
    // The cache model for a program that browses documents (the web engine's value 1).
    static constexpr int DocumentBrowserCacheModel = 1;

    explicit CVWebPreferences(const QString& identifier);

    QString identifier() const { return m_identifier; }
    int cacheModel() const { return m_cacheModel; }
    void setCacheModel(int model);
    bool autosaves() const { return m_autosaves; }
    void setAutosaves(bool flag);

    // The shared cache of web content: bytes in memory, bytes on disk and the folder on disk.
    static void setSharedURLCache(qint64 memoryCapacity, qint64 diskCapacity, const QString& diskPath);

private:
    QString m_identifier;
    int m_cacheModel = 0;
    bool m_autosaves = false;
};
