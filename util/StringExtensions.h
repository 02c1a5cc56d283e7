#pragma once

#include <QByteArray>
#include <QString>
#include <QStringConverter>

// String utilities every subsystem uses: display names turned into file names, names made free in a
// folder, the file manager's name order, whole-component path tests and a few small texts. No state;
// safe from any thread.
namespace HSExtensions {

// The longest file name in UTF-16 code units, and in bytes of the file system's encoding (UTF-8): a
// name must fit both, so a long non-ASCII name is never refused by the file system.
inline constexpr int MaximumFileNameLength = 255;
inline constexpr int MaximumFileNameBytes = 255;

// A name that is safe as one file-name component: trimmed, a leading "." turned into "-", "/" and ":"
// turned into "-", everything from the first line break on dropped, control characters (NUL included)
// removed, and cut at a character boundary to fit both length limits, keeping the extension where one
// fits. Never contains "/", ":", a line break or NUL. An all-white-space name gives the empty string.
QString stringSanitizedForFileName(const QString& name);

// A file name that nothing in folder bears yet: name itself when it is free (returned as given), else
// the sanitised name with " 1", " 2", ... before its extension ("Report.pdf" -> "Report 1.pdf"),
// shortened where the number would make it too long. A bare name, never a path. Names are compared in
// their normalised form, so "Café" is taken when the folder holds "Café" written decomposed.
QString makeFilenameUniqueInDirectory(const QString& name, const QString& folder);

// The file manager's order of names: digit runs by value ("item 9" before "item 10"), without regard to
// case or width, in the user's locale; names that still compare equal are ordered by case, then by their
// normalised and finally their raw code units, so the order is total and stable. Answers -1, 0 or 1;
// 0 only for identical strings. This is the comparator sort descriptors know as "filenameCompare:".
//
// Digit runs of any script (ASCII, Arabic-Indic, full-width, ...) are read here and compared by value;
// only the text between them goes to the locale's collator (never in its numeric mode, which is not a
// consistent order in every locale). Each run has a key (the collation of its text, a digit run taking
// the place of "0"), so the order is a strict weak one in every locale.
int filenameCompare(const QString& string, const QString& other);
// Registers filenameCompare with the store's sort descriptors as "filenameCompare:" (values that are
// not strings compare by their text). Done when the program loads this code; calling it again is
// harmless.
void registerFilenameCompare();

// The name as the file system stores and gives it back. Linux keeps names as given (it neither composes
// nor decomposes them), so this is the string itself after a round trip through the file system's
// encoding (empty for a string holding NUL, which no path can); names are compared with fileNamesEqual,
// never by changing their form.
QString fileSystemRepresentationString(const QString& string);

// The file manager's name for the item at path: its last component, without an extension that is
// hidden.
QString fileDisplayName(const QString& path);

// Whether two file names name the same thing to the user: equal once both are in composed form.
bool fileNamesEqual(const QString& name, const QString& other);

// The entry of folder whose name is name, exactly or in another normal form ("Café" composed or
// decomposed), as the folder spells it; empty when there is none.
QString storedFileNameInDirectory(const QString& name, const QString& folder);

// Whether path is prefix itself or lies inside it, comparing whole components: "/x/Work" is a prefix of
// "/x/Work/a" but not of "/x/Work Archive/a". Both are cleaned ("." and ".." resolved, doubled and
// trailing "/" removed) first; nothing is looked up on disk.
bool pathHasPrefix(const QString& path, const QString& prefix);

// The containment check made before writing, moving or deleting at a path built from outside input:
// whether path, with every link of its existing part resolved, lies inside folder (resolved the same
// way) or is folder itself.
bool isPathInsideFolder(const QString& path, const QString& folder);

// The extension after the last "."; empty when there is none or the only "." starts the name.
QString pathExtension(const QString& name);
// The name without its last extension.
QString stringByDeletingPathExtension(const QString& name);

QString stringByTrimmingWhitespace(const QString& string);
// Every "\n" and "\r" replaced by a space, then spaces and tabs trimmed at both ends.
QString stringByRemovingNewlines(const QString& string);
// Every "\n", "\r" and "\t" replaced by a space, then spaces and tabs trimmed at both ends.
QString stringByRemovingNewlinesAndTabs(const QString& string);

// Case-insensitive tests. containsString is false for an empty other string; startsWith and endsWith are
// true for an empty prefix or suffix.
bool containsString(const QString& string, const QString& other);
bool isCaseInsensitiveEqualToString(const QString& string, const QString& other);
bool startsWith(const QString& string, const QString& prefix);
bool endsWith(const QString& string, const QString& suffix);
bool containsTextAttachmentCharacter(const QString& string);

// "%ld %@" with count and the singular noun when count is 1, else the plural noun.
QString stringWithQuantity(qint64 count, const QString& singularDescription, const QString& pluralDescription);

// The first length bytes decoded with encoding, ending at a NUL byte inside them; empty for a length of 0
// (bytes is not read then). A null string when the bytes are not valid in the encoding.
QString stringWithCString(const char* bytes, QStringConverter::Encoding encoding, qsizetype length);

// "2 hours remaining" and the like for a non-negative number of seconds, localized.
QString stringForTimeInterval(double seconds);

// A new UUID in its upper-case 36-character form.
QString UUIDString();

} // namespace HSExtensions
