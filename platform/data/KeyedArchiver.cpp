/*
 * Flattens a graph of values into one table of objects that refer to each other by index, then
 * writes it as a property list. Encoding recurses: encodeValue pushes a frame, the value's coding
 * fills it through the encode methods, and the finished frame goes into the table. The bottom
 * frame takes the caller's own top-level keys. The first failure is kept, later values then encode
 * as null, and finishEncoding returns no data.
 */
#include "platform/data/KeyedArchiver.h"

#include "platform/core/Object.h"
#include "platform/core/PropertyListValues.h"
#include "platform/data/KeyedArchiveRegistry.h"

#include <QDebug>
#include <QSaveFile>

namespace platform {

namespace {

constexpr qint64 ArchiveVersion = 100000;
constexpr qint64 InvalidValueError = 4866;
constexpr std::size_t MaximumDepth = 256;

// Keys of the archive's own ("$class") start with "$"; a caller's key that does gets one more.
QString escapedKey(const QString& key)
{
    // A caller's "$class" is stored as "$$class", so it can't overwrite the entry that names the
    // object's class; "name" stays as it is.
    return key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key;
}

QVariant uid(quint64 value)
{
    return QVariant::fromValue(PropertyListUid{value});
}

} // namespace

KeyedArchiver::KeyedArchiver(PropertyListFormat format)
    : m_format(format)
{
    // Takes index 0, so a reference to 0 means null. The frame pushed next is the bottom one,
    // which ends up as "$top".
    m_objects.append(QStringLiteral("$null"));
    m_stack.emplace_back();
}

QByteArray KeyedArchiver::archivedDataWithRootObject(const QVariant& root, Error* error)
{
    KeyedArchiver archiver;
    archiver.encodeObject(root, RootKey);
    return archiver.finishEncoding(error);
}

bool KeyedArchiver::archiveRootObject(const QVariant& root, const QString& path, Error* error)
{
    const QByteArray data = archivedDataWithRootObject(root, error);
    // Empty data means encoding failed and the error is already set, so the file is left alone.
    if (data.isEmpty())
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure at any
    // of these steps keeps the old file.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        Error failure = Error::make(PropertyList::ErrorDomain, PropertyList::FileWriteUnknownError,
                                    QStringLiteral("The file couldn\u2019t be saved."), file.errorString());
        failure.setFilePath(path);
        setError(error, failure);
        return false;
    }
    return true;
}

QByteArray KeyedArchiver::finishEncoding(Error* error)
{
    if (hasFailed()) {
        setError(error, m_error);
        return {};
    }
    const QVariantMap archive{
        {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
        {QStringLiteral("$version"), ArchiveVersion},
        {QStringLiteral("$top"), m_stack.front()},
        {QStringLiteral("$objects"), m_objects},
    };
    return PropertyList::toData(archive, m_format, error);
}

void KeyedArchiver::failWithError(const Error& error)
{
    // Later errors are dropped, so the caller sees the one that came first.
    if (m_error.isNull())
        m_error = error;
}

void KeyedArchiver::setValue(const QString& key, const QVariant& value)
{
    m_stack.back().insert(escapedKey(key), value);
}

quint64 KeyedArchiver::classUid(const QStringList& classes)
{
    // The list must not be empty, and its first name identifies the class. Each class gets one
    // table entry, shared by its instances.
    const QString name = classes.first();
    auto it = m_classes.constFind(name);
    if (it != m_classes.constEnd())
        return it.value();
    const quint64 index = quint64(m_objects.size());
    m_objects.append(QVariantMap{{QStringLiteral("$classname"), name}, {QStringLiteral("$classes"), classes}});
    m_classes.insert(name, index);
    return index;
}

quint64 KeyedArchiver::encodeValue(const QVariant& given)
{
    if (hasFailed() || !given.isValid() || given.typeId() == QMetaType::Nullptr)
        return 0;
    // A container met again (a copy of one already archived, as unarchiving gives for a shared object)
    // is archived once and referenced from then on; the copy kept keeps its contents' address unique.
    const void* contents = PropertyListValues::sharedContents(given);
    if (contents) {
        auto it = m_identities.constFind(contents);
        if (it != m_identities.constEnd())
            return it.value();
    }
    QVariant value = given;
    switch (value.typeId()) {
    case QMetaType::QString: {
        // Equal strings share one entry: the first string given to a new archiver gets index 1,
        // and encoding it again returns 1.
        const QString string = value.toString();
        auto it = m_strings.constFind(string);
        if (it != m_strings.constEnd())
            return it.value();
        const quint64 index = quint64(m_objects.size());
        m_objects.append(string);
        m_strings.insert(string, index);
        return index;
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QByteArray:
        // Numbers and byte arrays aren't looked up first, so equal ones get an entry each.
        m_objects.append(value);
        return quint64(m_objects.size() - 1);
    case QMetaType::QStringList:
        // Changed to a variant list so that the registry is asked for that type; contents still
        // identifies the list as given.
        value = QVariant(value.toList());
        break;
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        // The map is sorted, so the coding sees the entries in key order, whatever the order of
        // the hash.
        value = map;
        break;
    }
    default:
        break;
    }
    const auto coding = KeyedArchiveRegistry::shared().codingForValue(value);
    if (!coding) {
        failWithError(Error::make(PropertyList::ErrorDomain, InvalidValueError,
                                  QStringLiteral("The data couldn\u2019t be written because it isn\u2019t in the correct format."),
                                  QStringLiteral("No coding is registered for values of type %1.")
                                      .arg(QString::fromLatin1(value.typeName()))));
        return 0;
    }
    // The bottom frame counts too: with 256 objects open the size is 257, and one more is refused.
    // Strings, numbers and byte arrays have returned by now and need no frame.
    if (m_stack.size() > MaximumDepth) {
        failWithError(Error::make(PropertyList::ErrorDomain, InvalidValueError,
                                  QStringLiteral("The data couldn\u2019t be written."), QStringLiteral("Objects are nested too deeply.")));
        return 0;
    }
    // An object's number is taken before its contents are written, so a reference back to it
    // (a cycle) finds it.
    const void* identity = value.metaType() == QMetaType::fromType<Object*>() ? value.value<Object*>() : contents;
    if (contents)
        m_kept.push_back(given);
    // Containers were looked up at the start, so only Object pointers are left to check here.
    if (identity && !contents) {
        auto it = m_identities.constFind(identity);
        if (it != m_identities.constEnd())
            return it.value();
    }
    // The empty entry holds the place while the contents are appended after it. For a root object
    // whose coding encodes one new string, the object is 1, its class 2 and the string 3.
    const quint64 index = quint64(m_objects.size());
    m_objects.append(QVariant());
    if (identity)
        m_identities.insert(identity, index);
    QVariantMap frame;
    frame.insert(QStringLiteral("$class"), uid(classUid(coding->classHierarchy())));
    m_stack.push_back(frame);
    // The coding calls back into this archiver, and its keys land in the frame just pushed.
    coding->encode(value, *this);
    // Nested values have popped their own frames, so the top one is this object's again. The entry
    // is reached by index because appending may have moved the table.
    m_objects[qsizetype(index)] = m_stack.back();
    m_stack.pop_back();
    return index;
}

void KeyedArchiver::encodeObject(const QVariant& object, const QString& key)
{
    // The value is encoded in full before the key is set, so the reference goes into the caller's
    // frame. A null value still sets the key, with reference 0.
    setValue(key, uid(encodeValue(object)));
}

void KeyedArchiver::encodeArrayOfObjects(const QVariantList& objects, const QString& key)
{
    // The references are stored in the frame itself, with no table entry for the list. Null items
    // become reference 0, so positions are kept.
    QVariantList references;
    references.reserve(objects.size());
    for (const QVariant& object : objects)
        references.append(uid(encodeValue(object)));
    setValue(key, references);
}

void KeyedArchiver::encodeBool(bool value, const QString& key)
{
    // Plain values like this one go straight into the frame, without a table entry or a reference.
    setValue(key, value);
}

void KeyedArchiver::encodeInt32(qint32 value, const QString& key)
{
    // Widened, so both integer sizes are stored as the same type.
    setValue(key, qint64(value));
}

void KeyedArchiver::encodeInt64(qint64 value, const QString& key)
{
    setValue(key, value);
}

void KeyedArchiver::encodeDouble(double value, const QString& key)
{
    setValue(key, value);
}

void KeyedArchiver::encodeFloat(float value, const QString& key)
{
    setValue(key, double(value));
}

void KeyedArchiver::encodeBytes(const QByteArray& bytes, const QString& key)
{
    setValue(key, bytes);
}

void KeyedArchiver::misuse(const char* call)
{
    qWarning() << "KeyedArchiver:" << call << "called while encoding";
    // Recording an error makes finishEncoding fail, even if the coding ignores the placeholder
    // value it got back.
    failWithError(Error::make(PropertyList::ErrorDomain, InvalidValueError, QStringLiteral("An archiver cannot decode.")));
}

bool KeyedArchiver::containsValue(const QString& key) const
{
    // Looks only at the object being encoded now, or at the top-level keys when none is open.
    return m_stack.back().contains(escapedKey(key));
}

QVariant KeyedArchiver::decodeObject(const QString&)
{
    // This and the decode methods below record the misuse and return an empty or zero value.
    misuse("decodeObject");
    return {};
}

QVariantList KeyedArchiver::decodeArrayOfObjects(const QString&)
{
    misuse("decodeArrayOfObjects");
    return {};
}

bool KeyedArchiver::decodeBool(const QString&)
{
    misuse("decodeBool");
    return false;
}

qint32 KeyedArchiver::decodeInt32(const QString&)
{
    misuse("decodeInt32");
    return 0;
}

qint64 KeyedArchiver::decodeInt64(const QString&)
{
    misuse("decodeInt64");
    return 0;
}

double KeyedArchiver::decodeDouble(const QString&)
{
    misuse("decodeDouble");
    return 0;
}

float KeyedArchiver::decodeFloat(const QString&)
{
    misuse("decodeFloat");
    return 0;
}

QByteArray KeyedArchiver::decodeBytes(const QString&)
{
    misuse("decodeBytes");
    return {};
}

} // namespace platform
