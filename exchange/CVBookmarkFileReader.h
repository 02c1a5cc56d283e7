#pragma once

#include "platform/core/Error.h"

#include <QList>
#include <QString>

#include <functional>

// Reads an HTML bookmarks file (the form browsers export) into a tree of folder and bookmark entries.
// The file is parsed by a lenient HTML reader; the tree it yields is walked by the rules of the format:
// a list ("dl") holds entries ("dt"), an entry is a heading ("h3") with the list of its folder or a link
// ("a"), and a description ("dd") belongs to the bookmark before it. Only web addresses (http and
// https) become bookmarks; links of any other scheme are left out and counted. Safe from any thread.
//
// The parser is libxml2's lenient HTML parser; it closes entries late (an entry can hold the entries after
// it), so a list's entries are read flattened in document order. A file with no bookmark list (text, binary,
// empty) is refused: "The file "%@" is not a bookmarks file.".
class CVBookmarkFileReader {
public:
    static inline const QString CVImportBookmarksErrorDomain = QStringLiteral("CVImportBookmarksErrorDomain");
    static constexpr qint64 CVImportBookmarksNotBookmarksFileError = 10004;

    struct Entry {
        bool isFolder = false;
        QString name;
        QString url;
        QString tags;
        QString description;
        QList<Entry> items;
    };

    // Answers false with error for a file that cannot be read or holds no bookmark list.
    bool readFile(const QString& path, platform::Error* error = nullptr);
    // Stops the reading early (what was gathered stays) once it answers true.
    void setCancelCheck(std::function<bool()> isCancelled) { m_isCancelled = std::move(isCancelled); }

    const QString& title() const { return m_title; }
    const QList<Entry>& items() const { return m_items; }
    quint64 bookmarksCount() const { return m_bookmarksCount; }
    // Links passed over: no address, not a valid one, or not a web address.
    quint64 skippedLinksCount() const { return m_skippedLinksCount; }

private:
    friend struct CVBookmarkFileWalker;
    QString m_title;
    QList<Entry> m_items;
    quint64 m_bookmarksCount = 0;
    quint64 m_skippedLinksCount = 0;
    std::function<bool()> m_isCancelled;
};
