/*
 * Builds errors, keeps their texts in the user-info dictionary and turns them into a sentence for
 * the user or a line for the log. The setters and make go through setUserInfoValue, while the
 * cause is held apart from the dictionary, as a shared constant copy.
 */
#include "platform/core/Error.h"

namespace platform {

Error::Error(const QString& domain, qint64 code, const QVariantMap& userInfo)
    : m_domain(domain)
    , m_code(code)
    , m_userInfo(userInfo)
{
}

Error Error::make(const QString& domain, qint64 code, const QString& description, const QString& failureReason)
{
    Error error(domain, code);
    // Empty texts are not stored, which leaves localizedDescription free to use its generic
    // sentence.
    if (!description.isEmpty())
        error.setLocalizedDescription(description);
    if (!failureReason.isEmpty())
        error.setLocalizedFailureReason(failureReason);
    return error;
}

Error Error::fromException(const std::exception& exception, const QString& domain)
{
    // The code is 0, so the domain must not be empty or the result would count as "no error".
    return make(domain, 0, QString::fromUtf8(exception.what()));
}

void Error::setUserInfoValue(const QString& key, const QVariant& value)
{
    // An invalid QVariant removes the key. An empty QString is still a valid QVariant, so the text
    // setters store an empty entry for it.
    if (value.isValid())
        m_userInfo.insert(key, value);
    else
        m_userInfo.remove(key);
}

QString Error::localizedDescription() const
{
    const QString text = m_userInfo.value(LocalizedDescriptionKey).toString();
    if (!text.isEmpty())
        return text;
    // Only a real error gets the generic sentence; domain "Disk" with code 5 ends in "(Disk error
    // 5.)".
    if (isNull())
        return {};
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

QString Error::localizedFailureReason() const
{
    return m_userInfo.value(LocalizedFailureReasonKey).toString();
}

QString Error::localizedRecoverySuggestion() const
{
    return m_userInfo.value(LocalizedRecoverySuggestionKey).toString();
}

QString Error::filePath() const
{
    return m_userInfo.value(FilePathKey).toString();
}

void Error::setLocalizedDescription(const QString& description)
{
    setUserInfoValue(LocalizedDescriptionKey, description);
}

void Error::setLocalizedFailureReason(const QString& reason)
{
    setUserInfoValue(LocalizedFailureReasonKey, reason);
}

void Error::setFilePath(const QString& path)
{
    setUserInfoValue(FilePathKey, path);
}

void Error::setUnderlyingError(const Error& error)
{
    // The cause is copied as it is now, so later changes to the argument don't show, and even an
    // error passed to itself forms no cycle.
    if (error.isNull())
        m_underlying.reset();
    else
        m_underlying = std::make_shared<const Error>(error);
}

QString Error::description() const
{
    QString text = QStringLiteral("Error Domain=%1 Code=%2").arg(m_domain).arg(m_code);
    // The entry is read directly so that the generic sentence, which would only repeat domain and
    // code, stays out of the log.
    const QString described = m_userInfo.value(LocalizedDescriptionKey).toString();
    if (!described.isEmpty())
        text += QStringLiteral(" \"%1\"").arg(described);
    if (m_underlying)
        text += QStringLiteral(" (underlying: %1)").arg(m_underlying->description());
    // Causes nest, since the underlying error's description adds its own cause in turn.
    return text;
}

} // namespace platform
