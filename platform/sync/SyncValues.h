#pragma once

#include "platform/sync/SyncSchema.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

namespace platform {

// The values of records as the engine keeps and writes them. A pushed value is normalised first (whole
// numbers as 64-bit integers, dates in UTC to the millisecond, string lists as lists) and data above
// InlineDataLimit is replaced by a reference to its blob, named by its SHA-256 digest. In a change set
// every value is written as a one-entry dictionary whose key names its type, so it reads back exactly.
namespace SyncValues {

constexpr qint64 InlineDataLimit = 1024;
constexpr int MaximumDepth = 16;

// A reference to a blob: {BlobDigestKey: lowercase hex digest, BlobSizeKey: size}.
inline const QString BlobDigestKey = QStringLiteral("$corvale.sync.blob");
inline const QString BlobSizeKey = QStringLiteral("$corvale.sync.size");

QString digestOf(const QByteArray& data);
bool isValidDigest(const QString& text);
bool isBlobReference(const QVariant& value);
QString blobDigest(const QVariant& value);
qint64 blobSize(const QVariant& value);

// Normalises value; large data goes into blobs (digest -> data) and its reference takes its place.
QVariant normalized(const QVariant& value, QHash<QString, QByteArray>* blobs);
// Whether two normalised values are the same.
bool equal(const QVariant& a, const QVariant& b);

// The typed form of a change set, and back. decode answers an invalid QVariant (and a reason) for
// anything it does not take: unknown type keys, wrong value types, nesting deeper than MaximumDepth.
QVariant encode(const QVariant& value);
QVariant decode(const QVariant& encoded, QString* reason, int depth = 0);

// Whether value fits the property: its type, size and, for relationships, identifiers.
bool fits(const QVariant& value, const SyncProperty& property, QString* reason);

} // namespace SyncValues

} // namespace platform
