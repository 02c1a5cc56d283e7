/*
 * Turns the bytes of a keyed archive back into values, following references on demand. The
 * constructor checks the outline and fills m_objects and m_top; decodeTopLevelObject picks the
 * starting reference and hands it to decodeUid, which finds a coding for a dictionary object and
 * runs it with *this. The coding calls back into decodeObject, decodeInt64 and the like, which
 * read the top frame of m_stack, so nesting is plain recursion. m_states and m_values run parallel
 * to m_objects and remember finished objects. The first error stays in m_error, after which
 * decodeUid returns null.
 */
#include "platform/data/KeyedUnarchiver.h"

#include "platform/core/PropertyList.h"
#include "platform/data/ArchiveValueCodings.h"
#include "platform/data/KeyedArchiveRegistry.h"

#include <QDebug>
#include <QFile>

#include <cmath>
#include <limits>

namespace platform {

namespace {

// Doubles a leading "$" so that a coding's keys cannot collide with the archive's own: asking for
// "$class" looks up "$$class" and does not reach the class reference.
QString escapedKey(const QString& key)
{
    return key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key;
}

// Compares the exact type, with no conversion, so a plain number is not taken for a reference.
bool isUid(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<PropertyListUid>();
}

// Accepts exactly these four types. A string such as "12" is refused, though QVariant would
// convert it.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

// Does not report failure itself: a bad archive leaves m_error set and the object table empty, and
// decodeTopLevelObject passes the error on.
KeyedUnarchiver::KeyedUnarchiver(const QByteArray& data, const QStringList& allowedClasses)
    : m_allowed(allowedClasses.cbegin(), allowedClasses.cend())
{
    Error plistError;
    const QVariant plist = PropertyList::fromData(data, nullptr, &plistError);
    if (!plist.isValid()) {
        fail(QStringLiteral("The data is not a property list: %1").arg(plistError.localizedFailureReason()));
        return;
    }
    const QVariantMap archive = plist.toMap();
    // toMap() gives an empty map for any other type, so the type of plist is tested as well as the
    // marker.
    if (plist.typeId() != QMetaType::QVariantMap
        || archive.value(QStringLiteral("$archiver")).toString() != QLatin1String("NSKeyedArchiver")) {
        fail(QStringLiteral("The property list is not a keyed archive."));
        return;
    }
    const QVariant objects = archive.value(QStringLiteral("$objects"));
    const QVariant top = archive.value(QStringLiteral("$top"));
    if (objects.typeId() != QMetaType::QVariantList || top.typeId() != QMetaType::QVariantMap
        || !isNumber(archive.value(QStringLiteral("$version")))) {
        fail(QStringLiteral("The keyed archive lacks its objects, top or version."));
        return;
    }
    m_objects = objects.toList();
    m_top = top.toMap();
    // One slot per entry of "$objects", indexed by UID. Both vectors must keep the length of
    // m_objects, because decodeUid checks an index against m_objects alone.
    m_values.resize(std::size_t(m_objects.size()));
    m_states.assign(std::size_t(m_objects.size()), State::Unread);
}

QVariant KeyedUnarchiver::unarchiveObjectWithData(const QByteArray& data, const QStringList& allowedClasses, Error* error)
{
    KeyedUnarchiver unarchiver(data, allowedClasses);
    return unarchiver.decodeTopLevelObject(QStringLiteral("root"), error);
}

QVariant KeyedUnarchiver::unarchiveObjectWithFile(const QString& path, const QStringList& allowedClasses, Error* error,
                                                  qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Error failure = Error::make(PropertyList::ErrorDomain, PropertyList::FileReadNoSuchFileError,
                                    QStringLiteral("The file couldn\u2019t be opened."), file.errorString());
        failure.setFilePath(path);
        setError(error, failure);
        return {};
    }
    // Reads one byte past the limit to notice a larger file without loading it: with maxBytes 100,
    // getting 101 bytes means too large. A negative maxBytes means no limit.
    const QByteArray data = maxBytes >= 0 ? file.read(maxBytes + 1) : file.readAll();
    if (maxBytes >= 0 && data.size() > maxBytes) {
        Error failure = Error::make(PropertyList::ErrorDomain, PropertyList::FileReadTooLargeError,
                                    QStringLiteral("The file couldn\u2019t be opened because it is too large."));
        failure.setFilePath(path);
        setError(error, failure);
        return {};
    }
    // Collected locally first so that the file path can be added before the caller sees the error.
    Error failure;
    QVariant result = unarchiveObjectWithData(data, allowedClasses, &failure);
    if (!failure.isNull()) {
        failure.setFilePath(path);
        setError(error, failure);
    }
    return result;
}

QStringList KeyedUnarchiver::valueClasses()
{
    return ArchiveValueCodings::classNames();
}

bool KeyedUnarchiver::fail(const QString& reason, qint64 code)
{
    // Keeps the first error. Later ones are usually consequences of it, as callers unwind through
    // codings that go on asking for values.
    if (m_error.isNull())
        m_error = Error::make(PropertyList::ErrorDomain, code,
                              QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format."), reason);
    return false;
}

void KeyedUnarchiver::failWithError(const Error& error)
{
    if (m_error.isNull())
        m_error = error;
}

// Reads m_top directly, since no frame is on m_stack yet. The error is not reset, so once one call
// has failed, further calls on the same unarchiver report that same error.
QVariant KeyedUnarchiver::decodeTopLevelObject(const QString& key, Error* error)
{
    QVariant result;
    if (!hasFailed()) {
        QVariant reference = m_top.value(escapedKey(key));
        // Archives written under another top key than "root" hold one object there.
        if (!reference.isValid() && key == QLatin1String("root") && m_top.size() == 1)
            reference = m_top.first();
        // Covers both a missing key and a value that is not a reference.
        if (!isUid(reference))
            fail(QStringLiteral("The archive has no object under \u201c%1\u201d.").arg(key), ValueNotFoundError);
        else
            result = decodeUid(reference);
    }
    // Tested again because a coding may return a partly filled object after something inside it
    // failed; that result is dropped.
    if (hasFailed()) {
        setError(error, m_error);
        return {};
    }
    return result;
}

// Takes one entry of "$objects" from Unread through Reading to Read. Strings, numbers and data are
// taken as they stand; a dictionary is decoded by the coding of its class. A finished slot is
// answered from m_values, which is what keeps shared references shared.
QVariant KeyedUnarchiver::decodeUid(const QVariant& reference)
{
    if (hasFailed())
        return {};
    const quint64 index = reference.value<PropertyListUid>().value;
    if (index >= quint64(m_objects.size())) {
        fail(QStringLiteral("Object reference %1 is out of range.").arg(index));
        return {};
    }
    const std::size_t slot = std::size_t(index);
    if (m_states[slot] == State::Read)
        return m_values[slot];
    if (m_states[slot] == State::Reading) {
        fail(QStringLiteral("The archive refers back into an object being decoded (a cycle)."));
        return {};
    }
    const QVariant& stored = m_objects.at(qsizetype(index));
    QVariant result;
    switch (stored.typeId()) {
    // The string "$null" stands for null at whatever index it occurs. The result stays invalid,
    // and the slot still becomes Read without an error.
    case QMetaType::QString:
        if (stored.toString() != QLatin1String("$null"))
            result = stored;
        break;
    case QMetaType::QByteArray:
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        result = stored;
        break;
    case QMetaType::QVariantMap: {
        const QVariantMap values = stored.toMap();
        const QVariant classReference = values.value(QStringLiteral("$class"));
        // The class reference is range-checked here because it is followed directly with at(), not
        // through decodeUid.
        if (!isUid(classReference) || classReference.value<PropertyListUid>().value >= quint64(m_objects.size())) {
            fail(QStringLiteral("Object %1 names no class.").arg(index));
            return {};
        }
        const QVariantMap classInfo = m_objects.at(qsizetype(classReference.value<PropertyListUid>().value)).toMap();
        const QString className = classInfo.value(QStringLiteral("$classname")).toString();
        QStringList classes;
        for (const QVariant& name : classInfo.value(QStringLiteral("$classes")).toList())
            classes.append(name.toString());
        if (className.isEmpty()) {
            fail(QStringLiteral("Object %1 has an invalid class record.").arg(index));
            return {};
        }
        // Puts the object's own class first even if "$classes" is missing or starts elsewhere:
        // "$classname" B with "$classes" [A, NSObject] becomes [B, A, NSObject].
        if (classes.isEmpty() || classes.first() != className)
            classes.prepend(className);
        // Walks from the class up through its superclasses to the first coding that can decode.
        // For [B, A, NSObject] with a coding only for A, B finds nothing and A's coding is used.
        // NSObject ends the search, so it cannot act as a catch-all.
        std::optional<ArchiveCoding> coding;
        for (const QString& name : classes) {
            if (name == QLatin1String("NSObject"))
                break;
            coding = KeyedArchiveRegistry::shared().codingForClassName(name);
            if (coding && coding->decode)
                break;
            coding.reset();
        }
        if (!coding) {
            fail(QStringLiteral("No coding is registered for the class \u201c%1\u201d.").arg(className));
            return {};
        }
        // The name tested is that of the coding found, not the one in the archive. If B is decoded
        // by A's coding, the allow-list has to contain A; the message still names B.
        if (!m_allowed.contains(coding->className)) {
            fail(QStringLiteral("The class \u201c%1\u201d is not allowed in this archive.").arg(className));
            return {};
        }
        // Frames are counted, so 256 dictionary objects may be open at once and one nested inside
        // the last fails. This bounds the recursion on the call stack.
        if (m_stack.size() >= std::size_t(MaximumDepth)) {
            fail(QStringLiteral("Objects are nested too deeply."));
            return {};
        }
        // Must be set before decode() runs: a nested reference to this slot then meets Reading and
        // fails instead of recursing without end.
        m_states[slot] = State::Reading;
        // From here until the pop, the decode methods read this object's values. Nested objects
        // push their own frames and pop them before control returns to this coding.
        m_stack.push_back(Frame{values, classes});
        result = coding->decode(*this);
        m_stack.pop_back();
        break;
    }
    default:
        fail(QStringLiteral("Object %1 is of a kind archives do not hold.").arg(index));
        return {};
    }
    // On failure the slot stays Reading, which does no harm because decodeUid returns early on
    // every later call.
    if (hasFailed())
        return {};
    m_values[slot] = result;
    m_states[slot] = State::Read;
    return result;
}

// Looks in the innermost object being decoded. With no object open it returns an invalid value,
// which the decode methods treat like a missing key. It returns a copy, so the value outlives any
// reallocation of m_stack during nested decoding.
QVariant KeyedUnarchiver::value(const QString& key) const
{
    if (m_stack.empty())
        return {};
    return m_stack.back().values.value(escapedKey(key));
}

bool KeyedUnarchiver::containsValue(const QString& key) const
{
    return !m_stack.empty() && m_stack.back().values.contains(escapedKey(key));
}

// A missing key gives null without an error, as does a reference to "$null"; containsValue tells
// the two apart. A value stored inline instead of by reference fails the archive.
QVariant KeyedUnarchiver::decodeObject(const QString& key)
{
    const QVariant reference = value(key);
    if (!reference.isValid())
        return {};
    if (!isUid(reference)) {
        fail(QStringLiteral("The value for \u201c%1\u201d is not an object reference.").arg(key));
        return {};
    }
    return decodeUid(reference);
}

QVariantList KeyedUnarchiver::decodeArrayOfObjects(const QString& key)
{
    const QVariant references = value(key);
    if (!references.isValid())
        return {};
    if (references.typeId() != QMetaType::QVariantList) {
        fail(QStringLiteral("The value for \u201c%1\u201d is not an array of references.").arg(key));
        return {};
    }
    QVariantList objects;
    for (const QVariant& reference : references.toList()) {
        if (!isUid(reference)) {
            fail(QStringLiteral("The value for \u201c%1\u201d is not an array of references.").arg(key));
            return {};
        }
        // A null element is appended as an invalid QVariant, so positions match the archive. A
        // failure in one element discards the whole list.
        objects.append(decodeUid(reference));
        if (hasFailed())
            return {};
    }
    return objects;
}

bool KeyedUnarchiver::decodeBool(const QString& key)
{
    const QVariant stored = value(key);
    // Any nonzero number counts as true. A missing key or another type gives false without an
    // error.
    return isNumber(stored) && stored.toDouble() != 0;
}

// Unlike a missing or non-numeric value, which gives 0, a number out of range fails the archive:
// 2147483647 is returned, 2147483648 is an error.
qint32 KeyedUnarchiver::decodeInt32(const QString& key)
{
    const qint64 number = decodeInt64(key);
    if (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max()) {
        fail(QStringLiteral("The value for \u201c%1\u201d does not fit 32 bits.").arg(key));
        return 0;
    }
    return qint32(number);
}

qint64 KeyedUnarchiver::decodeInt64(const QString& key)
{
    const QVariant stored = value(key);
    switch (stored.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
        return stored.toLongLong();
    case QMetaType::ULongLong:
        // Values above the signed maximum wrap to negative: 18446744073709551615 becomes -1.
        return qint64(stored.toULongLong());
    case QMetaType::Double: {
        const double number = stored.toDouble();
        // Converting a double outside the range of qint64 is undefined in C++. The limit lies just
        // under 2^63 (about 9.223e18); anything at or beyond it, infinity and NaN give 0. Other
        // values lose their fraction toward zero, so -2.7 gives -2.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
            return 0;
        return qint64(number);
    }
    default:
        return 0;
    }
}

double KeyedUnarchiver::decodeDouble(const QString& key)
{
    const QVariant stored = value(key);
    // Integers are accepted too; beyond 2^53 they may be rounded.
    return isNumber(stored) ? stored.toDouble() : 0.0;
}

float KeyedUnarchiver::decodeFloat(const QString& key)
{
    return float(decodeDouble(key));
}

QByteArray KeyedUnarchiver::decodeBytes(const QString& key)
{
    const QVariant stored = value(key);
    // A value of another type gives empty bytes without an error, the same result as a missing
    // key.
    return stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : QByteArray();
}

// The innermost object's classes, its own first. A coding chosen for a superclass can learn the
// archived class from this.
QStringList KeyedUnarchiver::decodingClassHierarchy() const
{
    return m_stack.empty() ? QStringList() : m_stack.back().classes;
}

// An encode call does more than warn: it marks the archive as failed, so the object being decoded
// is lost as well.
void KeyedUnarchiver::misuse(const char* call)
{
    qWarning() << "KeyedUnarchiver:" << call << "called while decoding";
    fail(QStringLiteral("An unarchiver cannot encode."));
}

// This and the encode methods below override the writing half of Coder. They ignore their
// arguments and report the call through misuse.
void KeyedUnarchiver::encodeObject(const QVariant&, const QString&)
{
    misuse("encodeObject");
}

void KeyedUnarchiver::encodeArrayOfObjects(const QVariantList&, const QString&)
{
    misuse("encodeArrayOfObjects");
}

void KeyedUnarchiver::encodeBool(bool, const QString&)
{
    misuse("encodeBool");
}

void KeyedUnarchiver::encodeInt32(qint32, const QString&)
{
    misuse("encodeInt32");
}

void KeyedUnarchiver::encodeInt64(qint64, const QString&)
{
    misuse("encodeInt64");
}

void KeyedUnarchiver::encodeDouble(double, const QString&)
{
    misuse("encodeDouble");
}

void KeyedUnarchiver::encodeFloat(float, const QString&)
{
    misuse("encodeFloat");
}

void KeyedUnarchiver::encodeBytes(const QByteArray&, const QString&)
{
    misuse("encodeBytes");
}

} // namespace platform
