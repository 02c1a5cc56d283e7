#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace platform {

// The desktop's own thumbnailers: the "[Thumbnailer Entry]" files under thumbnailers/ in the XDG data
// folders ($XDG_DATA_HOME first, then $XDG_DATA_DIRS), each naming a program (Exec, with %s the size, %u
// the file's URI, %i its path and %o the output PNG) and the MIME types it renders. An entry earlier in the
// search path wins over a later one of the same file name; an entry whose TryExec program is missing is
// left out.
//
// A thumbnailer runs as a child process with an argument vector (never a shell), a time limit and an output
// limit, in a private folder that is removed afterwards. A crash, a hang, a non-zero exit, a missing output
// file or an image larger than the limits yields a null image and one log line; nothing of the child
// reaches the caller but the decoded image. Thread-safe: call it from background work, it blocks.
class FreedesktopThumbnailer {
public:
    struct Entry {
        QString path;        // the entry file
        QStringList exec;    // the Exec line split into words, field codes unexpanded
        QStringList mimeTypes;
    };

    // Milliseconds a thumbnailer may take, bytes it may write to its streams and to its output file, and
    // the largest image accepted from it (in pixels per side).
    static constexpr int DefaultTimeLimit = 10000;
    static constexpr qint64 OutputLimit = 256 * 1024;
    static constexpr qint64 ImageFileLimit = 16 * 1024 * 1024;
    static constexpr int ImageSideLimit = 4096;

    FreedesktopThumbnailer();
    // The entries of the current XDG data folders, read once per instance.
    static FreedesktopThumbnailer& shared();
    // Reads the entries again (the environment or the folders changed).
    void reload();

    const QList<Entry>& entries() const { return m_entries; }
    // The entry for mimeType or the nearest type it inherits from; null when none renders it.
    const Entry* entryForMimeType(const QString& mimeType) const;
    const Entry* entryForFile(const QString& path) const;

    // The thumbnail of the file at path, at most size pixels on its longer side; null when no thumbnailer
    // renders the file or it failed.
    QImage thumbnailForFile(const QString& path, int size, int timeLimitMs = DefaultTimeLimit) const;
    QImage thumbnailWithEntry(const Entry& entry, const QString& path, int size,
                              int timeLimitMs = DefaultTimeLimit) const;

    // The Exec words with the field codes filled in (%% stays a percent sign; unknown codes go).
    static QStringList expandedArguments(const QStringList& exec, const QString& path, const QString& output, int size);
    static bool parseEntry(const QString& entryPath, Entry* entry);
    // The folders searched, in order.
    static QStringList searchFolders();

private:
    QList<Entry> m_entries;
};

} // namespace platform
