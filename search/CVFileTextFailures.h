#pragma once

#include <QHash>
#include <QString>

#include <mutex>

// The item files whose text could not be had (the extractor crashed, hung, wrote without end, or the file
// was unreadable), each with the state of the file when it failed: such a file is skipped by later index
// updates and rebuilds until it changes (its size, modification or status-change time), and it is logged
// once, when it fails. Kept in "Files Index Failures" beside the indexes, as JSON; any thread.
class CVFileTextFailures {
public:
    static inline const QString FileName = QStringLiteral("Files Index Failures");

    // Reads the record at path; a missing or unreadable record is empty.
    explicit CVFileTextFailures(const QString& path);

    // Whether the file failed before and has not changed since.
    bool isKnownFailure(const QString& filePath) const;
    void recordFailure(const QString& filePath);
    // The file was read after all, or it left the library.
    void forget(const QString& filePath);
    int count() const;

    // Writes the record when it changed since it was read or last written.
    bool save();

    // The file's state as compared: size, modification and status-change times; empty when it is missing.
    static QString stateOfFile(const QString& filePath);

private:
    QString m_path;
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_failures;
    bool m_changed = false;
};
