#pragma once

#include "platform/core/Error.h"
#include "platform/core/Object.h"
#include "platform/data/Coder.h"
#include "platform/data/KeyedUnarchiver.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cmath>

// What the ZYM readers share when they decode: every archived value is checked against the type its key
// holds, and a value of another type fails the whole archive (it comes from outside).
namespace ZYMCoding {

inline void fail(platform::Coder& coder, const QString& reason)
{
    coder.failWithError(platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), platform::KeyedUnarchiver::ReadCorruptError,
                                              QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format."),
                                              reason));
}

// A string, or none for a missing key; anything else fails.
inline QString decodeString(platform::Coder& coder, const QString& key)
{
    const QVariant value = coder.decodeObject(key);
    if (value.isValid() && value.typeId() != QMetaType::QString) {
        fail(coder, QStringLiteral("The value of \u201c%1\u201d is not a string.").arg(key));
        return QString();
    }
    return value.toString();
}

// The object of class T under key, or null for a missing key; an object of another class fails.
template <typename T>
T* decodeObjectOfClass(platform::Coder& coder, const QString& key)
{
    const QVariant value = coder.decodeObject(key);
    if (!value.isValid() || value.isNull() || coder.hasFailed())
        return nullptr;
    auto* object = dynamic_cast<T*>(platform::toObject(value));
    if (!object)
        fail(coder, QStringLiteral("The value of \u201c%1\u201d is not of the class it must be.").arg(key));
    return object;
}

// An array whose members are all objects of class T; a missing key is an empty array.
template <typename T>
QList<T*> decodeArrayOfClass(platform::Coder& coder, const QString& key)
{
    QList<T*> result;
    const QVariant value = coder.decodeObject(key);
    if (!value.isValid() || value.isNull() || coder.hasFailed())
        return result;
    if (value.typeId() != QMetaType::QVariantList) {
        fail(coder, QStringLiteral("The value of \u201c%1\u201d is not an array.").arg(key));
        return result;
    }
    for (const QVariant& member : value.toList()) {
        auto* object = dynamic_cast<T*>(platform::toObject(member));
        if (!object) {
            fail(coder, QStringLiteral("A member of \u201c%1\u201d is not of the class it must be.").arg(key));
            return {};
        }
        result << object;
    }
    return result;
}

template <typename T>
QVariantList objectList(const QList<T*>& objects)
{
    QVariantList list;
    for (T* object : objects)
        list << platform::fromObject(object);
    return list;
}

inline void encodeString(platform::Coder& coder, const QString& value, const QString& key)
{
    if (!value.isNull())
        coder.encodeObject(value, key);
}

inline void encodeObjectIfAny(platform::Coder& coder, platform::Object* object, const QString& key)
{
    if (object)
        coder.encodeObject(platform::fromObject(object), key);
}

} // namespace ZYMCoding
