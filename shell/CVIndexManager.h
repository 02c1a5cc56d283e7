#pragma once

#include <QString>

// The content indexes of the open library. A stand-in until the search part of the program arrives: it
// keeps the indexes' folder ("Support/Indexes" of the open library) as the real indexes would, and notes
// each request in CVStandInLog.
class CVIndexManager {
public:
    // The manager with the open library's indexes opened; null, keeping no instance, when they cannot be
    // opened (their folder cannot be made). Asked after another library was opened, it opens that
    // library's indexes.
    static CVIndexManager* sharedManager();

    // Stops observing the library and closes the indexes.
    void closeIndexes();
    bool isOpen() const { return m_open; }
    QString indexesFolderPath() const { return m_folder; }

private:
    explicit CVIndexManager(const QString& folder) : m_folder(folder) {}

    QString m_folder;
    bool m_open = true;
};
