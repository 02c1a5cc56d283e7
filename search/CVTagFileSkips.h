#pragma once

#include "platform/core/Error.h"

#include <QMap>
#include <QString>

#include <optional>

// The files a tag-writing job leaves alone, by cause, so that the job's log gets one line per cause however
// many files share it: files on a file system that keeps no extended attributes, files that refuse the
// write (read-only or immutable; the program asks for no other rights) and linked files outside the
// library, which stay as the user keeps them. Nothing is retried.
class CVTagFileSkips {
public:
    enum class Cause { NoAttributes, ReadOnly, OutsideLibrary };

    // The cause a failed attribute write stands for; none for other failures.
    static std::optional<Cause> causeOfError(const platform::Error& error);
    // Whether path, inside libraryFolder or not, must be left alone (an empty folder keeps everything).
    static bool isOutsideLibrary(const QString& path, const QString& libraryFolder);

    // Notes a failed write; false (nothing noted) when its cause is none of the above.
    bool noteFailure(const QString& path, const platform::Error& error);
    void note(Cause cause, const QString& path);
    int count(Cause cause) const { return m_entries.value(cause).count; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // One log line per cause: "<job>: skipped <n> file(s) ...: <first path>".
    void log(const QString& job) const;

private:
    struct Entry {
        int count = 0;
        QString firstPath;
    };
    QMap<Cause, Entry> m_entries;
};
