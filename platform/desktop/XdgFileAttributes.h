#pragma once

#include "platform/core/Error.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// A file's comment and keywords in the freedesktop extended attributes the desktop's file managers and
// search tools share: "user.xdg.comment" (UTF-8 text) and "user.xdg.tags" (keywords separated by
// commas). A file without the attribute has an empty comment or no keywords; setting an empty comment
// or list removes the attribute. A keyword holding a comma cannot be stored and is refused, so a
// keyword never comes back split in two. ext4 keeps about 4 KiB of attributes per file; a longer
// value fails with the file system's error.
class XdgFileAttributes {
public:
    static inline const QString CommentAttribute = QStringLiteral("user.xdg.comment");
    static inline const QString TagsAttribute = QStringLiteral("user.xdg.tags");

    static std::optional<QString> comment(const QString& path, Error* error = nullptr);
    static bool setComment(const QString& path, const QString& comment, Error* error = nullptr);

    // Keywords in stored order, trimmed, empty ones dropped.
    static std::optional<QStringList> keywords(const QString& path, Error* error = nullptr);
    static bool setKeywords(const QString& path, const QStringList& keywords, Error* error = nullptr);
};

} // namespace platform
