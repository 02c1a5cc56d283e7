/*
 * Converts between the program's data and text: tags in file comments, file names made from free
 * text, transfer progress and rates, and a check for encrypted file extensions. Tags in a comment
 * take one of two forms, a block between two markers or separate words that may carry a prefix
 * character. tagNamesFromSpotlightComments looks for the block first and then reads words as the
 * user defaults say; commentsFromSpotlightComments uses it to tell free text from tags. The two
 * writing functions produce forms that this reader takes apart, so a change to one side needs the
 * other changed too.
 */
#include "util/CVStringExtensions.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "util/CVDataSizeFormatter.h"
#include "util/CVEncryptedFileExtensions.h"
#include "util/StringExtensions.h"

#include <QRegularExpression>

#include <algorithm>

namespace CVExtensions {

namespace {

const QString BeginTagsMarker = QStringLiteral("###begin_tags###");
const QString EndTagsMarker = QStringLiteral("###end_tags###");

bool prefixesExportedTags()
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("CVPrefixExportedTags"));
}

QStringList words(const QString& comment)
{
    // The Unicode option lets \s match blanks beyond ASCII, such as the no-break space.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return comment.split(whiteSpace, Qt::SkipEmptyParts);
}

// A tag name as the tag look-up compares it: trimmed, in composed form.
QString tagName(const QString& text)
{
    // Composed form makes an accented letter compare equal whether it came as one character or as
    // a letter plus a combining accent.
    return text.trimmed().normalized(QString::NormalizationForm_C);
}

QString wordAsTagName(QString word)
{
    // Undoes the underscores that spotlightCommentsForTagNames writes: "To_do" becomes "To do".
    // Trimming comes last, so "_Work." ends as "Work".
    word.replace(QLatin1Char('_'), QLatin1Char(' '));
    word.replace(QLatin1Char('.'), QLatin1Char(' '));
    return tagName(word);
}

bool isLineBreakOrControl(QChar c)
{
    const char16_t u = c.unicode();
    // The line and paragraph separators, U+2028 and U+2029, are not in the control category and
    // have to be named.
    return c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029;
}

bool isWordEnd(QChar c)
{
    return c.isSpace() || c == QLatin1Char('.');
}

} // namespace

bool isEncryptedFile(const QString& path)
{
    const QString extension = HSExtensions::pathExtension(path);
    for (const QString* known : { &CVEncryptedNoteFileExtension, &CVEncryptedDocumentFileExtension,
                                  &CVEncryptedImageFileExtension, &CVEncryptedMovieFileExtension,
                                  &CVEncryptedSoundFileExtension, &CVEncryptedBookmarkFileExtension,
                                  &CVEncryptedWebPageFileExtension }) {
        if (extension == *known)
            return true;
    }
    return false;
}

std::optional<QStringList> tagNamesFromSpotlightComments(const QString& comment)
{
    QStringList names;
    const qsizetype begin = comment.indexOf(BeginTagsMarker);
    if (begin >= 0) {
        const qsizetype start = begin + BeginTagsMarker.size();
        const qsizetype end = comment.indexOf(EndTagsMarker, start);
        // A block that is opened but not closed gives nullopt, which callers can tell from an
        // empty list, meaning no tags.
        if (end < 0)
            return std::nullopt;
        const QStringList pieces = comment.mid(start, end - start).split(QLatin1Char(';'));
        for (QString piece : pieces) {
            piece = piece.trimmed();
            while (piece.startsWith(QLatin1Char('@')))
                piece.remove(0, 1);
            while (piece.endsWith(QLatin1Char('@')))
                piece.chop(1);
            piece = tagName(piece);
            if (!piece.isEmpty())
                names.append(piece);
        }
        return names;
    }

    // Without prefixes each word is a tag: "red To_do" gives "red" and "To do".
    if (!prefixesExportedTags()) {
        for (const QString& word : words(comment)) {
            const QString name = wordAsTagName(word);
            if (!name.isEmpty())
                names.append(name);
        }
        return names;
    }

    // "@" and "&" count whatever prefix is set. Just the first character of a word is tested, so
    // each character of the prefix acts as a marker by itself.
    QString markers = QStringLiteral("@&");
    const QString prefix = platform::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("CVExportedTagsPrefix"));
    if (!markers.contains(prefix))
        markers += prefix;
    for (const QString& word : words(comment)) {
        // A marker alone names no tag. "&Work_log" passes and loses its first character, giving
        // "Work log".
        if (word.size() < 2 || !markers.contains(word.at(0)))
            continue;
        const QString name = wordAsTagName(word.mid(1));
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString commentsFromSpotlightComments(const QString& comment)
{
    // With the setting off, words are read as tags, so no text is left to report as a comment.
    if (!prefixesExportedTags())
        return {};
    const qsizetype begin = comment.indexOf(BeginTagsMarker);
    if (begin > 0) {
        const QString text = comment.left(begin).trimmed();
        return text.isEmpty() ? QString() : text;
    }
    // One tag is enough for the whole comment to count as tags: "call @Home" returns nothing here.
    const std::optional<QStringList> tags = tagNamesFromSpotlightComments(comment);
    if ((tags && !tags->isEmpty()) || comment.isEmpty())
        return {};
    return comment;
}

QString stringForBytesCompleted(qint64 completedBytes, qint64 totalBytes)
{
    const CVDataSizeFormatter formatter;
    const QString templ = platform::localizedString(QStringLiteral("%1$@ of %2$@"));
    if (totalBytes < 0) {
        // No total to take the unit from: the completed count carries its own.
        return platform::formatString(templ, formatter.stringForObjectValue(completedBytes),
                                      CVDataSizeFormatter::UnknownSizeString);
    }
    // The total picks the unit for both numbers, so the suffix is needed once: 500000 of 2500000
    // bytes reads "0.5 of 2.5 MB" in an English locale.
    const int unit = formatter.bestUnitForSize(quint64(totalBytes));
    const QString completed = completedBytes < 0
        ? CVDataSizeFormatter::UnknownSizeString
        : CVDataSizeFormatter::formattedNumber(*formatter.valueForByteValue(quint64(completedBytes), unit), 1);
    return platform::formatString(templ, completed, formatter.stringForObjectValue(totalBytes));
}

QString stringForDataRate(double bytesPerSecond)
{
    // The rate goes through knownDataSize as a double, so a negative or non-finite one shows "--"
    // in place of the number.
    return platform::formatString(platform::localizedString(QStringLiteral("%@/sec")),
                                  CVDataSizeFormatter().stringForObjectValue(bytesPerSecond));
}

QString generateFilename(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto trimmable = [](QChar c) { return c.isSpace() || c == QLatin1Char('.'); };
    while (begin < end && trimmable(text.at(begin)))
        ++begin;
    while (end > begin && trimmable(text.at(end - 1)))
        --end;
    QString string = text.mid(begin, end - begin);
    // U+FFFC stands for an embedded object in rich text. It goes before the limit is taken, so it
    // uses up none of the 50 characters.
    string.remove(QChar(0xFFFC));

    const qsizetype limit = std::min<qsizetype>(50, string.size());
    qsizetype cut = -1;
    // A break within the limit ends the name there, dots before it included: "v1.2 notes", a line
    // break and "more" give "v1.2 notes".
    for (qsizetype i = 0; i < limit; ++i) {
        if (isLineBreakOrControl(string.at(i))) {
            cut = i;
            break;
        }
    }
    if (cut < 0) {
        // Whole words until the limit is reached; a "." stops the name.
        qsizetype position = 0;
        // The limit is tested between words, so the last word is taken whole and the name may run
        // past 50. "Fix v1.2 soon" stops at the dot and gives "Fix v1".
        while (position < limit && position < string.size()) {
            qsizetype start = position;
            while (start < string.size() && string.at(start).isSpace())
                ++start;
            qsizetype stop = start;
            while (stop < string.size() && !isWordEnd(string.at(stop)))
                ++stop;
            // No word follows, because a dot or the end of the text was reached. Leaving position
            // alone keeps the skipped blanks out of the name.
            if (stop == start)
                break;
            position = stop;
        }
        cut = position;
    }
    const QString name = string.left(cut).trimmed();
    // Callers must be ready for an empty name, as text of nothing but blanks and dots gives one.
    if (name.isEmpty())
        return {};
    return HSExtensions::fileSystemRepresentationString(HSExtensions::stringSanitizedForFileName(name));
}

QString spotlightCommentsForTagNames(const QStringList& tagNames, bool prefixTags, const QString& prefix)
{
    // Sorts a copy; the caller's list keeps its order.
    QStringList names = tagNames;
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return HSExtensions::filenameCompare(a, b) < 0; });
    const QString put = prefixTags ? prefix : QString();
    QStringList written;
    for (const QString& name : std::as_const(names)) {
        QString word = name.trimmed();
        // Keeps a name of several words in one piece, as the reader splits at blanks: "To do" and
        // "Work" with prefix "&" give "&To_do &Work".
        word.replace(QLatin1Char(' '), QLatin1Char('_'));
        written << put + word;
    }
    return written.join(QLatin1Char(' '));
}

QString spotlightCommentsKeepingFreeText(const QString& existingComment, const QString& lastTagComment,
                                         const QString& tagComment, const QStringList& tagNames)
{
    QString free;
    const qsizetype begin = existingComment.indexOf(BeginTagsMarker);
    // Text on both sides of an old block is the user's and is joined with a blank; the block
    // itself is dropped, to be written anew below.
    if (begin >= 0) {
        free = existingComment.left(begin).trimmed();
        const qsizetype end = existingComment.indexOf(EndTagsMarker, begin);
        if (end >= 0) {
            const QString after = existingComment.mid(end + EndTagsMarker.size()).trimmed();
            if (!after.isEmpty())
                free = free.isEmpty() ? after : free + u' ' + after;
        }
    } else if (!existingComment.trimmed().isEmpty() && existingComment.trimmed() != lastTagComment.trimmed()) {
        // Tag words of another run or another program ("&Work @Home"), not the user's own text.
        const QStringList pieces = words(existingComment);
        // A single ordinary word makes the whole comment free text: "Call @Home" is kept, "&Work
        // @Home" is not.
        const bool onlyTagWords = std::all_of(pieces.begin(), pieces.end(), [](const QString& word) {
            return word.size() >= 2 && (word.front() == u'&' || word.front() == u'@');
        });
        if (!onlyTagWords)
            free = existingComment.trimmed();
    }
    if (free.isEmpty())
        return tagComment;
    // Without tags the markers go too, leaving the user's text alone.
    if (tagNames.isEmpty())
        return free;
    QStringList names = tagNames;
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return HSExtensions::filenameCompare(a, b) < 0; });
    QStringList pieces;
    for (const QString& name : std::as_const(names))
        pieces << u'@' + name.trimmed() + u'@';
    // "Call back" with the tags Work and Home becomes "Call back
    // ###begin_tags###@Home@;@Work@###end_tags###", provided filenameCompare puts Home first. The
    // markers let the next call find the free text again.
    return free + u' ' + BeginTagsMarker + pieces.join(u';') + EndTagsMarker;
}

} // namespace CVExtensions
