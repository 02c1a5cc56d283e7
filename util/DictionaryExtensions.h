#pragma once

#include "platform/core/Error.h"

#include <QString>
#include <QVariantMap>

// Dictionary utilities. No state; safe from any thread.
namespace HSExtensions {

inline const QString DictionaryErrorDomain = QStringLiteral("NSDictionaryHSExtensionsDomain");
inline constexpr int DictionarySerializationError = 10001;

// Writes dictionary as a binary property list (version 1.0) to path, atomically: the file is whole or
// untouched. A value that is no property-list type fails with DictionarySerializationError in
// DictionaryErrorDomain, logged, and writes nothing; a failed write answers the file's error.
bool writeToBinaryPropertyListAtPath(const QVariantMap& dictionary, const QString& path,
                                     platform::Error* error = nullptr);

} // namespace HSExtensions
