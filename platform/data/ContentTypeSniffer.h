#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Tells a file's MIME type by its contents the way the shared type database does (QMimeDatabase with
// MatchContent), from the same compiled database file, without the database's one lock: the magic rules
// are read from the memory-mapped file by any number of threads at once, and each rule's range is
// searched for its value's first byte instead of compared at every offset. The answer is the database's
// own for the same bytes; where the database is not laid out so that this holds (several type folders,
// none compiled, an unknown version), or the file cannot be read as a plain file, it answers nothing and
// the caller asks the database itself.
class ContentTypeSniffer {
public:
    // The bytes of a file the database reads to type it.
    static constexpr qsizetype SniffedBytes = 16384;

    // The name of the MIME type of the file's contents, or nullopt where only the database can tell.
    static std::optional<QString> mimeTypeNameForFile(const QString& path);
    // The same for bytes already read (at most SniffedBytes of them count).
    static std::optional<QString> mimeTypeNameForData(const QByteArray& data);
};

} // namespace platform
