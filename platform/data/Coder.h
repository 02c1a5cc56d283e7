#pragma once

#include "platform/core/Error.h"
#include "platform/data/Range.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

// What a class's coding is handed to write itself into a keyed archive or to read itself back. An
// archiver answers isEncoding() and takes the encode calls; an unarchiver the decode calls. A missing
// key decodes as 0, false, a null object, the zero rectangle, point or size, or the range {0, 0}.
// Rectangles, points, sizes and ranges are stored as their text forms ("{{x, y}, {w, h}}", "{x, y}",
// "{w, h}", "{location, length}").
class Coder {
public:
    virtual ~Coder() = default;

    virtual bool isEncoding() const = 0;

    virtual void encodeObject(const QVariant& object, const QString& key) = 0;
    // An array of objects written as references, as collections store their members.
    virtual void encodeArrayOfObjects(const QVariantList& objects, const QString& key) = 0;
    virtual void encodeBool(bool value, const QString& key) = 0;
    virtual void encodeInt32(qint32 value, const QString& key) = 0;
    virtual void encodeInt64(qint64 value, const QString& key) = 0;
    virtual void encodeDouble(double value, const QString& key) = 0;
    virtual void encodeFloat(float value, const QString& key) = 0;
    virtual void encodeBytes(const QByteArray& bytes, const QString& key) = 0;
    void encodeRect(const QRectF& rect, const QString& key);
    void encodePoint(const QPointF& point, const QString& key);
    void encodeSize(const QSizeF& size, const QString& key);
    void encodeRange(const Range& range, const QString& key);

    virtual bool containsValue(const QString& key) const = 0;
    virtual QVariant decodeObject(const QString& key) = 0;
    // The members of an array written with encodeArrayOfObjects; empty when missing or not an array.
    virtual QVariantList decodeArrayOfObjects(const QString& key) = 0;
    virtual bool decodeBool(const QString& key) = 0;
    virtual qint32 decodeInt32(const QString& key) = 0;
    virtual qint64 decodeInt64(const QString& key) = 0;
    virtual double decodeDouble(const QString& key) = 0;
    virtual float decodeFloat(const QString& key) = 0;
    virtual QByteArray decodeBytes(const QString& key) = 0;
    QRectF decodeRect(const QString& key);
    QPointF decodePoint(const QString& key);
    QSizeF decodeSize(const QString& key);
    Range decodeRange(const QString& key);

    // The class names of the object being decoded, most derived first ("$classes").
    virtual QStringList decodingClassHierarchy() const = 0;

    // A coding that finds its data unusable says so; the archive operation then fails with this error.
    virtual void failWithError(const Error& error) = 0;
    virtual bool hasFailed() const = 0;
};

} // namespace platform
