/*
 * Keeps a file's comment and its keyword list in one extended attribute each. The public methods
 * convert between Qt types and UTF-8 bytes, while read and write treat an absent attribute and an
 * empty value as the same thing. An empty optional therefore stands for a real failure, never for
 * a file without the attribute.
 */
#include "platform/desktop/XdgFileAttributes.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/data/ExtendedAttributes.h"

#include <cerrno>

namespace platform {

namespace {

std::optional<QByteArray> read(const QString& path, const QString& name, Error* error)
{
    Error failure;
    const std::optional<QByteArray> value = ExtendedAttributes::value(path, name, &failure);
    if (value)
        return value;
    // Absence counts as success and leaves the caller's error untouched.
    if (failure.code() == ExtendedAttributes::NoSuchAttribute)
        return QByteArray();
    setError(error, failure);
    return std::nullopt;
}

bool write(const QString& path, const QString& name, const QByteArray& value, Error* error)
{
    if (value.isEmpty())
        return ExtendedAttributes::remove(path, name, error);
    return ExtendedAttributes::setValue(path, name, value, error);
}

} // namespace

std::optional<QString> XdgFileAttributes::comment(const QString& path, Error* error)
{
    const std::optional<QByteArray> value = read(path, CommentAttribute, error);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(*value);
}

bool XdgFileAttributes::setComment(const QString& path, const QString& comment, Error* error)
{
    return write(path, CommentAttribute, comment.toUtf8(), error);
}

std::optional<QStringList> XdgFileAttributes::keywords(const QString& path, Error* error)
{
    const std::optional<QByteArray> value = read(path, TagsAttribute, error);
    if (!value)
        return std::nullopt;
    // Splitting an empty value gives one empty part, dropped below, so a missing attribute ends as
    // an empty list; "a, ,b" gives a and b.
    QStringList list;
    for (const QString& part : QString::fromUtf8(*value).split(QLatin1Char(','))) {
        const QString keyword = part.trimmed();
        if (!keyword.isEmpty())
            list << keyword;
    }
    return list;
}

bool XdgFileAttributes::setKeywords(const QString& path, const QStringList& keywords, Error* error)
{
    QStringList cleaned;
    for (const QString& keyword : keywords) {
        // A comma in one keyword refuses the whole list before anything is written, so the stored
        // tags stay as they were.
        if (keyword.contains(QLatin1Char(','))) {
            Error failure = ExtendedAttributes::posixError(EINVAL, path, TagsAttribute);
            failure.setLocalizedDescription(
                formatString(localizedString(QStringLiteral(
                                 "The keyword “%@” cannot be stored because it contains a comma.")),
                    keyword));
            setError(error, failure);
            return false;
        }
        const QString trimmed = keyword.trimmed();
        if (!trimmed.isEmpty())
            cleaned << trimmed;
    }
    // The keywords " red ", "" and "blue" are stored as "red,blue"; a list of blanks joins to
    // nothing, which removes the attribute.
    return write(path, TagsAttribute, cleaned.join(QLatin1Char(',')).toUtf8(), error);
}

} // namespace platform
