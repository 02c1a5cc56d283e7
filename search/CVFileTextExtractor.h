#pragma once

#include <QString>

#include <optional>

// The text inside a library file, for the file-content index: plain text, RTF, notes and RTFD packages
// (their "TXT.rtf"), HTML and PDF (through Qt Pdf). Nothing runs a shell or another program. A file that
// is too large, cannot be read, or takes too long is skipped with a log line; text beyond the limit is
// cut off.
//
// It fills the "Files Index", which stands in for a desktop metadata search: the text inside item files
// by file URL, HTML through Qt's HTML reader, PDF page by page. Files over 64 MB, unreadable files and
// extractions past 5 s are skipped; text is cut at 2 M characters. The index update jobs keep it current.
namespace CVFileTextExtractor {

constexpr qint64 MaxFileSize = 64 * 1024 * 1024;
constexpr int MaxTextLength = 2 * 1024 * 1024;
constexpr int TimeLimitMilliseconds = 5000;

// Whether files of this kind are read at all.
bool canExtractTextFromFile(const QString& path);
// The file's text; nothing (logged as "Skipping text of file %@: %@") when it cannot be had.
std::optional<QString> textOfFile(const QString& path);

} // namespace CVFileTextExtractor
