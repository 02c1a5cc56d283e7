/*
 * Stores, looks up and removes passwords through libsecret's blocking calls, keyed by a service
 * and an account name. The three operations take the same path: validNames refuses empty names
 * before the service is contacted, the names become UTF-8, and a GError from the library passes
 * through keychainError into the caller's Error. They share one schema, so an entry written by one
 * is found by the others.
 */
#include "platform/desktop/Keychain.h"

#include "platform/core/LocalizedString.h"

#include <QByteArray>

#include <libsecret/secret.h>

namespace platform {

namespace {

// The schema name is stored with each item and compared in lookups, so changing it or the
// attribute names would leave saved passwords unfound. It is static because the library gets a
// pointer to it.
const SecretSchema* genericPasswordSchema()
{
    static const SecretSchema schema = { "com.halvern.Corvale.GenericPassword", SECRET_SCHEMA_NONE,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return &schema;
}

// The service's error as ours: no service on the bus is ServiceUnavailable, anything else keeps the
// service's message as the failure reason.
Error keychainError(GError* failure)
{
    // Takes over failure: the message is copied before the error is freed, and the caller must not
    // use it again. A null failure gives InvalidParameter with an empty reason.
    const QString reason = failure ? QString::fromUtf8(failure->message) : QString();
    const bool unavailable = failure
        && (failure->domain == G_DBUS_ERROR || failure->domain == G_IO_ERROR
            || g_error_matches(failure, SECRET_ERROR, SECRET_ERROR_PROTOCOL));
    if (failure)
        g_error_free(failure);
    return Error::make(Keychain::ErrorDomain,
        unavailable ? Keychain::ServiceUnavailable : Keychain::InvalidParameter,
        localizedString(unavailable ? QStringLiteral("The keychain is not available.")
                                    : QStringLiteral("The keychain refused the request.")),
        reason);
}

bool validNames(const QString& service, const QString& account, Error* error)
{
    if (!service.isEmpty() && !account.isEmpty())
        return true;
    setError(error,
        Error::make(Keychain::ErrorDomain, Keychain::InvalidParameter,
            localizedString(QStringLiteral("A keychain entry needs a service name and an account name."))));
    return false;
}

} // namespace

std::optional<QString> Keychain::genericPassword(const QString& service, const QString& account, Error* error)
{
    if (!validNames(service, account, error))
        return std::nullopt;
    // Named variables keep the bytes alive during the call, which gets bare pointers. The
    // attribute list is variadic and ends at the null pointer.
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    GError* failure = nullptr;
    gchar* password = secret_password_lookup_sync(genericPasswordSchema(), nullptr, &failure, "service",
        serviceBytes.constData(), "account", accountBytes.constData(), nullptr);
    if (failure) {
        setError(error, keychainError(failure));
        return std::nullopt;
    }
    // Null without an error means that no item matched; an empty stored password is not null and
    // is returned as an empty string.
    if (!password) {
        setError(error,
            Error::make(ErrorDomain, ItemNotFound,
                localizedString(QStringLiteral("The keychain holds no password for this entry."))));
        return std::nullopt;
    }
    QString result = QString::fromUtf8(password);
    // The library allocated the password, and its own free function wipes the memory before
    // releasing it.
    secret_password_free(password);
    return result;
}

bool Keychain::setGenericPassword(
    const QString& service, const QString& account, const QString& password, Error* error)
{
    if (!validNames(service, account, error))
        return false;
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    QByteArray passwordBytes = password.toUtf8();
    const QByteArray label = service.toUtf8();
    GError* failure = nullptr;
    // Items with the same attributes are replaced, never duplicated.
    const gboolean stored = secret_password_store_sync(genericPasswordSchema(), SECRET_COLLECTION_DEFAULT,
        label.constData(), passwordBytes.constData(), nullptr, &failure, "service", serviceBytes.constData(),
        "account", accountBytes.constData(), nullptr);
    // Overwrites the UTF-8 copy once the library is done with it, ahead of the error check so that
    // both outcomes pass here.
    passwordBytes.fill('\0');
    if (!stored || failure) {
        setError(error, keychainError(failure));
        return false;
    }
    return true;
}

bool Keychain::removeGenericPassword(const QString& service, const QString& account, Error* error)
{
    if (!validNames(service, account, error))
        return false;
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    GError* failure = nullptr;
    secret_password_clear_sync(genericPasswordSchema(), nullptr, &failure, "service",
        serviceBytes.constData(), "account", accountBytes.constData(), nullptr);
    // Only the error decides: the call's own result is also false when nothing matched, which
    // counts as success here.
    if (failure) {
        setError(error, keychainError(failure));
        return false;
    }
    return true;
}

} // namespace platform
