/*
 * Gathers what an imported file carries along: the text of its comment and one merged list of tag
 * names. Each source switched on is read in turn (comment, keywords, tag attributes) and its names
 * go through appendNew, so a tag found in several places appears once, in the spelling met first.
 * A tag list that cannot be read is logged and the other sources still count. The reader holds
 * just its three switches, so calls share no other state.
 */
#include "exchange/CVFileMetadataReader.h"

#include "exchange/CVOpenMetaStore.h"

#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/ExtendedAttributes.h"
#include "platform/desktop/XdgFileAttributes.h"
#include "util/CVStringExtensions.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"

#include <QSet>

namespace {

// Appends the names not yet in list (compared without case), in order. Names come composed: the tag
// attributes hold them decomposed, and "é" read from a file is the "é" the user types.
void appendNew(QStringList& list, const QStringList& names)
{
    // The set holds case-folded names while the list keeps the spelling: "Travel" followed by "
    // travel " leaves just "Travel".
    QSet<QString> seen;
    for (const QString& name : list)
        seen.insert(name.toCaseFolded());
    for (const QString& name : names) {
        // Composing comes before the comparison, since case folding alone would leave the two
        // forms of "é" different.
        const QString trimmed = name.trimmed().normalized(QString::NormalizationForm_C);
        if (trimmed.isEmpty() || seen.contains(trimmed.toCaseFolded()))
            continue;
        seen.insert(trimmed.toCaseFolded());
        list << trimmed;
    }
}

} // namespace

CVFileMetadataReader CVFileMetadataReader::fromUserDefaults()
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    return CVFileMetadataReader(defaults.boolForKey(ImportCommentsKey), defaults.boolForKey(ImportKeywordsKey),
                                defaults.boolForKey(ImportTagAttributesKey));
}

CVFileMetadataReader::CVFileMetadataReader(bool comments, bool keywords, bool tagAttributes)
    : m_comments(comments)
    , m_keywords(keywords)
    , m_tagAttributes(tagAttributes)
{
}

CVFileMetadataReader::Metadata CVFileMetadataReader::metadataForFile(const QString& path) const
{
    Metadata metadata;
    if (m_comments) {
        const QString comment = HSExtensions::commentForPath(path);
        if (!comment.isEmpty()) {
            // The comment is split in two: its tags go to the list and the remainder becomes the
            // text, which stays null if nothing but tags was there.
            appendNew(metadata.tagNames, CVExtensions::tagNamesFromSpotlightComments(comment).value_or(QStringList()));
            const QString rest = CVExtensions::commentsFromSpotlightComments(comment);
            if (!rest.isEmpty())
                metadata.comments = rest;
        }
    }
    if (m_keywords)
        appendNew(metadata.tagNames, platform::XdgFileAttributes::keywords(path).value_or(QStringList()));
    // tagsForPath reads the desktop keywords too, so with both switches on they arrive twice and
    // appendNew drops the repeats.
    if (m_tagAttributes) {
        platform::Error error;
        const std::optional<QStringList> tags = tagsForPath(path, &error);
        if (tags)
            appendNew(metadata.tagNames, *tags);
        else if (!error.isNull())
            util::logLine(QStringLiteral("Error getting OpenMeta tags from file %1: %2").arg(path, error.localizedDescription()));
    }
    return metadata;
}

QString CVFileMetadataReader::commentsForFolder(const QString& path) const
{
    return m_comments ? HSExtensions::commentForPath(path) : QString();
}

// An empty tag list in the attributes still counts as found and gives an empty list, whereas empty
// desktop keywords count as none. A failed read returns before the desktop tags are looked at.
std::optional<QStringList> CVFileMetadataReader::tagsForPath(const QString& path, platform::Error* error)
{
    QStringList tags;
    bool found = false;
    platform::Error failure;
    if (const std::optional<QStringList> list = CVOpenMetaStore::tagsForPath(path, &failure)) {
        appendNew(tags, *list);
        found = true;
    } else if (!failure.isNull()) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    if (const std::optional<QStringList> desktop = platform::XdgFileAttributes::keywords(path); desktop && !desktop->isEmpty()) {
        appendNew(tags, *desktop);
        found = true;
    }
    if (!found)
        return std::nullopt;
    return tags;
}
