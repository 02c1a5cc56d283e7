#pragma once

#include <QString>

#include <optional>

// The text inside a library file, for the file-content index: plain text, RTF, notes and RTFD packages
// (their "TXT.rtf"), HTML and PDF. PDF text comes from a separate program (pdftotext), run with an
// argument vector, a time limit, an output limit and the lowest priority: a PDF that makes it crash, hang
// or write without end costs that child process, never this program. Nothing runs a shell.
//
// It fills the "Files Index", which stands in for a desktop metadata search: the text inside item files
// by file URL, HTML through Qt's HTML reader. Files over 64 MB, unreadable files and extractions that fail
// are skipped; text is cut at 2 M characters. The index update jobs keep it current and remember the files
// that failed (CVFileTextFailures), so those are not tried again until they change.
namespace CVFileTextExtractor {

constexpr qint64 MaxFileSize = 64 * 1024 * 1024;
constexpr int MaxTextLength = 2 * 1024 * 1024;
constexpr int TimeLimitMilliseconds = 20000;
// What the PDF extractor may write: the text limit in UTF-8, with room.
constexpr qint64 MaxExtractorOutput = qint64(MaxTextLength) * 4;
static inline const QString DefaultPdfExtractor = QStringLiteral("pdftotext");

// What reading a file's text gave.
struct Extraction {
    std::optional<QString> text; // the text, when it could be had
    QString failure;             // why not, for a file of a kind that is read; empty otherwise
};

// Whether files of this kind are read at all.
bool canExtractTextFromFile(const QString& path);
// The file's text, or why it could not be had; logs nothing.
Extraction extractText(const QString& path);
// The file's text; nothing (logged as "Skipping text of file %@: %@") when it cannot be had.
std::optional<QString> textOfFile(const QString& path);

// The program that turns a PDF into text (called as "<program> -q -enc UTF-8 -- <file> -") and the time it
// gets per file; tests put a fake one in its place. An empty program or a limit <= 0 restores the default.
void setPdfExtractor(const QString& program, int timeLimitMilliseconds = TimeLimitMilliseconds);
QString pdfExtractor();

} // namespace CVFileTextExtractor
