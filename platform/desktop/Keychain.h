#pragma once

#include "platform/core/Error.h"

#include <QString>

#include <optional>

namespace platform {

// Generic passwords (a service name and an account name) in the desktop's Secret Service, the only
// place the program keeps a password. There is no fallback: without a running service every call
// fails with ServiceUnavailable and nothing is written anywhere else. Passwords travel as UTF-8 and
// are never logged. Saving under a service and account that already hold a password replaces it,
// so one pair never has two entries. The calls block on the session bus; the service may ask the
// user to unlock the keyring first.
class Keychain {
public:
    static inline const QString ErrorDomain = QStringLiteral("NSOSStatusErrorDomain");
    // The codes the program tells apart (the keychain's own numbers).
    static constexpr int ItemNotFound = -25300;
    static constexpr int ServiceUnavailable = -25307;
    static constexpr int InvalidParameter = -50;

    // The stored password; nullopt with ItemNotFound when there is none, or with the service's error.
    static std::optional<QString> genericPassword(
        const QString& service, const QString& account, Error* error = nullptr);
    static bool setGenericPassword(
        const QString& service, const QString& account, const QString& password, Error* error = nullptr);
    // Removing a password that is not there succeeds.
    static bool removeGenericPassword(const QString& service, const QString& account, Error* error = nullptr);
};

} // namespace platform
