#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's own string utilities: encrypted item files, the tags and comment text in a file's
// comment, download progress texts and file names made from a note's text. No state; the comment
// readers take the tag settings ("CVPrefixExportedTags", "CVExportedTagsPrefix") from the user
// defaults. Safe from any thread.
namespace CVExtensions {

// Whether the path's extension is one of the encrypted item file extensions, compared case-sensitively.
bool isEncryptedFile(const QString& path);

// The tag names a file comment carries. A "###begin_tags###...###end_tags###" block gives its
// ";"-separated names ("@" taken off both ends); without one, with prefixing on, the words that start
// with "@", "&" or a character of the configured prefix give the rest of the word as a tag, and with
// prefixing off every word is a tag. In words "_" and "." stand for spaces. Words are separated by any
// white space or line break; names are trimmed and in composed Unicode form, so they match the names
// the tag look-up finds. Nothing (not an empty list) only for a block without its end marker.
std::optional<QStringList> tagNamesFromSpotlightComments(const QString& comment);
// The free text of a comment once its tags are taken out; a null string when there is none or when
// prefixing is off (then the whole comment is read as tags).
QString commentsFromSpotlightComments(const QString& comment);

// The tag comment of an item with these tags: the names sorted in file-name order, each trimmed, its
// spaces turned into "_" and, when prefixTags is on and prefix is not empty, prefix put before it; the
// words joined by single spaces. No names give the empty text.
QString spotlightCommentsForTagNames(const QStringList& tagNames, bool prefixTags, const QString& prefix);
// The comment to write over existingComment so that it carries tagComment and keeps what the user wrote
// there: existingComment is free text unless it is empty, is lastTagComment (what the program wrote
// last) or holds only prefixed tag words. With free text, the tags follow it in a
// "###begin_tags###@name@;...###end_tags###" block, which both readers above give back whole.
QString spotlightCommentsKeepingFreeText(const QString& existingComment, const QString& lastTagComment,
                                         const QString& tagComment, const QStringList& tagNames);

// "1.2 of 3 MB": the completed count in the unit of the total, with at most one decimal, and the total
// with its unit. A negative count (a download whose length is not known) shows as "--".
QString stringForBytesCompleted(qint64 completedBytes, qint64 totalBytes);
// "2.5 MB/sec".
QString stringForDataRate(double bytesPerSecond);

// A file name from the start of a note's text: its first line, or its first words up to about 50
// characters (the last word whole, a "." ending the name), made safe as a file name. A null string when
// the text has nothing to name it by.
QString generateFilename(const QString& text);

} // namespace CVExtensions
