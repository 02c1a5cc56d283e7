#pragma once

#include <QString>
#include <QVariantMap>

#include <exception>
#include <memory>

namespace platform {

// An error as the program reports it: a string domain, an integer code and a user-info dictionary with
// the localized description, failure reason, underlying error and file path under their usual keys.
// A default-constructed Error is "no error" (isNull()).
class Error {
public:
    static inline const QString LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
    static inline const QString LocalizedFailureReasonKey = QStringLiteral("NSLocalizedFailureReason");
    static inline const QString LocalizedRecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");
    static inline const QString FilePathKey = QStringLiteral("NSFilePath");
    static inline const QString UrlKey = QStringLiteral("NSURL");

    Error() = default;
    Error(const QString& domain, qint64 code, const QVariantMap& userInfo = {});

    // The common case: domain, code and a description (and optionally a failure reason).
    static Error make(const QString& domain, qint64 code, const QString& description,
                      const QString& failureReason = {});
    // An exception caught in a background job: its reason becomes the description.
    static Error fromException(const std::exception& exception, const QString& domain = QStringLiteral("Exception"));

    bool isNull() const { return m_domain.isEmpty() && m_code == 0; }
    explicit operator bool() const { return !isNull(); }

    const QString& domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    const QVariantMap& userInfo() const { return m_userInfo; }
    void setUserInfoValue(const QString& key, const QVariant& value);

    // The description shown to the user; falls back to a generic sentence naming domain and code.
    QString localizedDescription() const;
    QString localizedFailureReason() const;
    QString localizedRecoverySuggestion() const;
    QString filePath() const;

    void setLocalizedDescription(const QString& description);
    void setLocalizedFailureReason(const QString& reason);
    void setFilePath(const QString& path);

    // The error that caused this one, or null.
    const Error* underlyingError() const { return m_underlying.get(); }
    void setUnderlyingError(const Error& error);

    // "Error Domain=D Code=N "description"" as logged.
    QString description() const;

    bool operator==(const Error& other) const { return m_domain == other.m_domain && m_code == other.m_code; }

private:
    QString m_domain;
    qint64 m_code = 0;
    QVariantMap m_userInfo;
    std::shared_ptr<const Error> m_underlying;
};

// Fills *out with error when out is not null; the usual way functions hand an error to their caller.
inline void setError(Error* out, const Error& error)
{
    if (out)
        *out = error;
}

} // namespace platform
