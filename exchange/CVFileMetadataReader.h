#pragma once

#include "platform/core/Error.h"

#include <QString>
#include <QStringList>

#include <optional>

// What an imported file brings along for its item: the tags and free text of its comment, its keywords
// and the tag list other tagging programs keep in its extended attributes, each read only while its
// import setting is on. The settings are read once when the reader is made (on the main thread); the
// reading itself runs on the import job's thread.
//
// Sources: comment tags and text, keywords from user.xdg.tags, the tag list in
// "user.com.apple.metadata:kMDItemOMUserTags" plus the desktop's tags.
class CVFileMetadataReader {
public:
    // The settings that choose what an import takes from a file.
    static inline const QString ImportCommentsKey = QStringLiteral("ImportSpotlightComments");
    static inline const QString ImportKeywordsKey = QStringLiteral("ImportSpotlightKeywords");
    static inline const QString ImportTagAttributesKey = QStringLiteral("ImportOpenMetaTags");
    // The tag list other tagging programs write: a property list array of strings.
    static inline const QString TagListAttribute = QStringLiteral("user.com.apple.metadata:kMDItemOMUserTags");
    static constexpr qint64 MaximumTagListBytes = 4096;

    struct Metadata {
        QString comments; // null when the file gives none
        QStringList tagNames;
    };

    // Reads the three settings from the user defaults.
    static CVFileMetadataReader fromUserDefaults();
    CVFileMetadataReader(bool comments, bool keywords, bool tagAttributes);

    // A file's metadata, read from path (the original).
    Metadata metadataForFile(const QString& path) const;
    // A folder's comment, kept whole.
    QString commentsForFolder(const QString& path) const;

    // The tag list of a file's tag attributes followed by its desktop tags: none when it has neither,
    // none with error when the tag list cannot be read or is not a list of strings.
    static std::optional<QStringList> tagsForPath(const QString& path, platform::Error* error = nullptr);

private:
    bool m_comments;
    bool m_keywords;
    bool m_tagAttributes;
};
