/*
 * Brings the values of records into a small set of plain forms, compares them, writes them in a
 * typed form, reads them back and checks them against a property of the schema. normalized has to
 * come first, because equal and encode are written for the types it yields. decode reverses encode
 * and gives up the whole value when one part of it is wrong. It knows nothing of the schema, so
 * type and size are left to fits. No state is kept between calls; large data leaves through the
 * hash the caller passes in.
 */
#include "platform/sync/SyncValues.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace platform::SyncValues {

// SHA-256 has 32 bytes, so the text is 64 characters, and toHex writes them in lowercase.
// isValidDigest takes exactly this form, so the two must change together.
QString digestOf(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Uppercase digits are refused, so a digest has one spelling, and the text can hold no slash or
// dot when it becomes part of a file name. A character outside Latin-1 turns into 0 in toLatin1
// and fails the test as well.
bool isValidDigest(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (QChar character : text) {
        const char c = character.toLatin1();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The digest key alone decides, whatever else the dictionary holds. That is why decode keeps
// ordinary dictionaries from using the reserved prefix.
bool isBlobReference(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap && value.toMap().contains(BlobDigestKey);
}

QString blobDigest(const QVariant& value)
{
    return value.toMap().value(BlobDigestKey).toString();
}

// Gives 0 when the size is missing or value is no dictionary, so ask isBlobReference first to tell
// that from an empty blob.
qint64 blobSize(const QVariant& value)
{
    return value.toMap().value(BlobSizeKey).toLongLong();
}

// Goes down through lists and dictionaries with the same blobs hash, so one call gathers the large
// data of a whole record. A reference made earlier comes out unchanged, since its digest is a
// string and its size already a 64-bit integer. With blobs null the reference is still made, but
// the data is handed to nobody.
QVariant normalized(const QVariant& value, QHash<QString, QByteArray>* blobs)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Bool:
    case QMetaType::QString:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Whole numbers become integers so that 3.0 and 3 are stored alike, while 2.5 stays a
        // double. Below 9.0e15, which is under 2^53, a double holds whole numbers exactly and the
        // conversion loses nothing. The test for finite comes first because converting an infinity
        // or NaN to an integer is undefined.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e15)
            return QVariant(qint64(number));
        return QVariant(number);
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return {};
        // The instant is kept and the zone dropped: 12:00 at UTC+2 becomes 10:00 UTC. encode
        // writes only the milliseconds, so a zone could not be read back anyway.
        return QVariant(QDateTime::fromMSecsSinceEpoch(date.toMSecsSinceEpoch(), Qt::UTC));
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        // 1024 bytes stay in the record; 1025 become a reference. Equal data has the same digest
        // and so takes a single entry in blobs.
        if (data.size() <= InlineDataLimit)
            return data;
        const QString digest = digestOf(data);
        if (blobs)
            blobs->insert(digest, data);
        return QVariantMap{{BlobDigestKey, digest}, {BlobSizeKey, qint64(data.size())}};
    }
    // A QStringList has its own type id. Left as it is, equal would call it different from a
    // QVariantList of the same strings, and encode would have no form for it.
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& text : value.toStringList())
            list.append(text);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list.append(normalized(element, blobs));
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.constBegin(); it != source.constEnd(); ++it)
            map.insert(it.key(), normalized(it.value(), blobs));
        return map;
    }
    default:
        // Images, colours and other values of no plain type do not travel.
        return {};
    }
}

// Expects both values normalised. Two invalid values are equal, and an invalid one differs from
// anything valid, even an empty string or 0.
bool equal(const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // Types may differ only between the two kinds of number: decode gives back a double for "r",
    // even for 3.0, which must match an integer 3. A boolean is not a number here, so true and 1
    // differ.
    if (a.typeId() != b.typeId()) {
        const bool aNumber = a.typeId() == QMetaType::LongLong || a.typeId() == QMetaType::Double;
        const bool bNumber = b.typeId() == QMetaType::LongLong || b.typeId() == QMetaType::Double;
        return aNumber && bNumber && a.toDouble() == b.toDouble();
    }
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!equal(x[i], y[i]))
                return false;
        }
        return true;
    }
    // With the sizes equal, finding each key of x in y is enough, as y then has no room for
    // another key. The values go through equal again so that the rule for numbers also holds
    // inside.
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.size() != y.size())
            return false;
        for (auto it = x.constBegin(); it != x.constEnd(); ++it) {
            auto other = y.constFind(it.key());
            if (other == y.constEnd() || !equal(it.value(), other.value()))
                return false;
        }
        return true;
    }
    return a == b;
}

// Nested values are wrapped one by one: a list of 1 and "x" becomes {"a": [{"i": 1}, {"s": "x"}]}.
// Dates are written as milliseconds since the epoch, so one second after it is {"t": 1000}.
QVariant encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariantMap{{QStringLiteral("b"), value.toBool()}};
    case QMetaType::QString:
        return QVariantMap{{QStringLiteral("s"), value.toString()}};
    case QMetaType::LongLong:
        return QVariantMap{{QStringLiteral("i"), value.toLongLong()}};
    case QMetaType::Double:
        return QVariantMap{{QStringLiteral("r"), value.toDouble()}};
    case QMetaType::QDateTime:
        return QVariantMap{{QStringLiteral("t"), value.toDateTime().toMSecsSinceEpoch()}};
    case QMetaType::QByteArray:
        return QVariantMap{{QStringLiteral("d"), value.toByteArray()}};
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list.append(encode(element));
        return QVariantMap{{QStringLiteral("a"), list}};
    }
    case QMetaType::QVariantMap: {
        // Must be tested before the plain dictionary. Written under "m", a reference would carry
        // its reserved keys along and decode would refuse it.
        if (isBlobReference(value))
            return QVariantMap{{QStringLiteral("h"), blobDigest(value)}, {QStringLiteral("n"), blobSize(value)}};
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.constBegin(); it != source.constEnd(); ++it)
            map.insert(it.key(), encode(it.value()));
        return QVariantMap{{QStringLiteral("m"), map}};
    }
    // An invalid value or a type normalized does not yield, such as a plain int, ends here. decode
    // does not take an empty dictionary.
    default:
        return QVariantMap{};
    }
}

// Checks the shape before using it: one entry whose key names the type, or the two entries of a
// blob reference. Callers leave depth at 0; it grows by one for each list or dictionary entered.
// reason may be null.
QVariant decode(const QVariant& encoded, QString* reason, int depth)
{
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return QVariant();
    };
    // Bounds the recursion, whatever the input. A number inside sixteen nested lists is at depth
    // 16 and is still taken; inside seventeen it is refused.
    if (depth > MaximumDepth)
        return fail(QStringLiteral("values nested too deep"));
    if (encoded.typeId() != QMetaType::QVariantMap)
        return fail(QStringLiteral("a value is not in its typed form"));
    const QVariantMap map = encoded.toMap();
    // The one form with two entries, so it has to be recognised before the size test below. The
    // digest is checked here because it later names the blob's file.
    if (map.size() == 2 && map.contains(QStringLiteral("h")) && map.contains(QStringLiteral("n"))) {
        const QVariant digest = map.value(QStringLiteral("h"));
        const QVariant size = map.value(QStringLiteral("n"));
        if (digest.typeId() != QMetaType::QString || !isValidDigest(digest.toString()))
            return fail(QStringLiteral("a blob reference has a bad digest"));
        if (size.typeId() != QMetaType::LongLong || size.toLongLong() < 0)
            return fail(QStringLiteral("a blob reference has a bad size"));
        return QVariantMap{{BlobDigestKey, digest.toString()}, {BlobSizeKey, size.toLongLong()}};
    }
    if (map.size() != 1)
        return fail(QStringLiteral("a value is not in its typed form"));
    const QString type = map.firstKey();
    const QVariant inner = map.first();
    auto expect = [&](int typeId) { return inner.typeId() == typeId; };
    if (type == QLatin1String("b") && expect(QMetaType::Bool))
        return inner;
    if (type == QLatin1String("s") && expect(QMetaType::QString))
        return inner;
    if (type == QLatin1String("i") && expect(QMetaType::LongLong))
        return inner;
    // An integer is accepted under "r" too, but the result is a double either way, so callers see
    // one type for this key.
    if (type == QLatin1String("r") && (expect(QMetaType::Double) || expect(QMetaType::LongLong))) {
        const double number = inner.toDouble();
        if (!std::isfinite(number))
            return fail(QStringLiteral("a number is not finite"));
        return QVariant(number);
    }
    if (type == QLatin1String("t") && expect(QMetaType::LongLong)) {
        const qint64 ms = inner.toLongLong();
        // Dates between the years -9999 and 9999.
        if (ms < -377705116800000LL || ms > 253402300799999LL)
            return fail(QStringLiteral("a date is out of range"));
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    if (type == QLatin1String("d") && expect(QMetaType::QByteArray))
        return inner;
    if (type == QLatin1String("a") && expect(QMetaType::QVariantList)) {
        QVariantList list;
        for (const QVariant& element : inner.toList()) {
            QVariant decoded = decode(element, reason, depth + 1);
            // The inner call has already set the reason, which is left as it is. One bad element
            // drops the whole list, so no shortened list is taken for the real one.
            if (!decoded.isValid())
                return {};
            list.append(decoded);
        }
        return list;
    }
    if (type == QLatin1String("m") && expect(QMetaType::QVariantMap)) {
        QVariantMap result;
        const QVariantMap source = inner.toMap();
        for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
            // Without this a dictionary under "m" could hold the digest key and come out as a blob
            // reference whose digest and size were never checked.
            if (it.key().startsWith(QLatin1String("$corvale.sync.")))
                return fail(QStringLiteral("a dictionary uses a reserved key"));
            QVariant decoded = decode(it.value(), reason, depth + 1);
            if (!decoded.isValid())
                return {};
            result.insert(it.key(), decoded);
        }
        return result;
    }
    return fail(QStringLiteral("a value has an unknown or wrong type"));
}

namespace {

// A rough measure for properties of type Any, in characters for text and bytes for data. A list of
// "ab" and 5 counts (8 + 2) + (8 + 8) = 26.
qint64 approximateSize(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().size();
    case QMetaType::QByteArray:
        return value.toByteArray().size();
    case QMetaType::QVariantList: {
        qint64 total = 0;
        for (const QVariant& element : value.toList())
            total += 8 + approximateSize(element);
        return total;
    }
    case QMetaType::QVariantMap: {
        // Counts the data the reference stands for, not the small dictionary, so a value measures
        // the same whether its data is inline or in a blob.
        if (isBlobReference(value))
            return blobSize(value);
        qint64 total = 0;
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            total += it.key().size() + approximateSize(it.value());
        return total;
    }
    default:
        return 8;
    }
}

} // namespace

// Expects a normalised or decoded value; a plain int, for example, is no number here. What
// maximumSize counts depends on the property: members of a relationship, characters of a string,
// bytes of data, or the estimate of approximateSize for Any. A value of exactly that size fits.
bool fits(const QVariant& value, const SyncProperty& property, QString* reason)
{
    auto fail = [&](const QString& why) {
        if (reason)
            *reason = QStringLiteral("property \"%1\": %2").arg(property.name, why);
        return false;
    };
    // No value fits any property, so a missing one has to be caught elsewhere if it matters.
    if (!value.isValid())
        return true;
    const int typeId = value.typeId();
    if (property.kind != SyncProperty::Kind::Attribute) {
        if (typeId != QMetaType::QVariantList)
            return fail(QStringLiteral("a relationship is not a list of identifiers"));
        const QVariantList list = value.toList();
        if (list.size() > property.maximumSize)
            return fail(QStringLiteral("too many members"));
        for (const QVariant& element : list) {
            // An empty string passes as a member although it is not checked as an identifier; only
            // non-empty ones are.
            if (element.typeId() != QMetaType::QString
                || (!element.toString().isEmpty() && !SyncSchema::isValidIdentifier(element.toString())))
                return fail(QStringLiteral("a member is not an identifier"));
        }
        return true;
    }
    switch (property.type) {
    case SyncProperty::Type::String:
        if (typeId != QMetaType::QString)
            return fail(QStringLiteral("not a string"));
        if (value.toString().size() > property.maximumSize)
            return fail(QStringLiteral("too long"));
        return true;
    case SyncProperty::Type::Number:
        if (typeId != QMetaType::LongLong && typeId != QMetaType::Double && typeId != QMetaType::Bool)
            return fail(QStringLiteral("not a number"));
        return true;
    case SyncProperty::Type::Boolean:
        // An integer passes for a boolean just as a boolean passes for a number above, so code
        // reading either property has to convert the value. A double is not taken here.
        if (typeId != QMetaType::Bool && typeId != QMetaType::LongLong)
            return fail(QStringLiteral("not a boolean"));
        return true;
    case SyncProperty::Type::Date:
        if (typeId != QMetaType::QDateTime)
            return fail(QStringLiteral("not a date"));
        return true;
    case SyncProperty::Type::Data:
        if (typeId == QMetaType::QByteArray) {
            if (value.toByteArray().size() > property.maximumSize)
                return fail(QStringLiteral("too large"));
            return true;
        }
        // Data above InlineDataLimit arrives as a reference. The size compared is the one the
        // reference states; the blob itself is not read here.
        if (isBlobReference(value)) {
            if (blobSize(value) > property.maximumSize)
                return fail(QStringLiteral("too large"));
            return true;
        }
        return fail(QStringLiteral("not data"));
    case SyncProperty::Type::Any:
        if (approximateSize(value) > property.maximumSize)
            return fail(QStringLiteral("too large"));
        return true;
    }
    return true;
}

} // namespace platform::SyncValues
