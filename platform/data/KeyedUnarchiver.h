#pragma once

#include "platform/data/Coder.h"

#include <QSet>

#include <vector>

namespace platform {

// Reads keyed archives written by KeyedArchiver or by the platform's keyed archiver elsewhere.
//
// Archives may come from outside, so: only classes with a registered coding can be made, and only
// those named in the allow-list (a class is taken under its own name or, when that has no coding,
// under the first superclass in its "$classes" that has one); strings, numbers and data need no
// entry. Every UID is checked against "$objects", an object referred to from several places is
// decoded once and shared, a reference back into an object still being decoded (a cycle) fails the
// archive, and nesting is bounded. Any failure leaves the whole result null with an error.
class KeyedUnarchiver : public Coder {
public:
    static constexpr int MaximumDepth = 256;
    enum ErrorCode { ReadCorruptError = 4864, ValueNotFoundError = 4865 };

    KeyedUnarchiver(const QByteArray& data, const QStringList& allowedClasses);

    // The root object (top key "root"), or null with an error.
    static QVariant unarchiveObjectWithData(const QByteArray& data, const QStringList& allowedClasses,
                                            Error* error = nullptr);
    static QVariant unarchiveObjectWithFile(const QString& path, const QStringList& allowedClasses,
                                            Error* error = nullptr, qint64 maxBytes = -1);
    // The value classes of ArchiveValueCodings, to combine with an archive's own classes.
    static QStringList valueClasses();

    // The object under a top-level key; null with error() set when the archive or object is bad.
    QVariant decodeTopLevelObject(const QString& key, Error* error = nullptr);
    const Error& error() const { return m_error; }

    bool isEncoding() const override { return false; }
    void encodeObject(const QVariant& object, const QString& key) override;
    void encodeArrayOfObjects(const QVariantList& objects, const QString& key) override;
    void encodeBool(bool value, const QString& key) override;
    void encodeInt32(qint32 value, const QString& key) override;
    void encodeInt64(qint64 value, const QString& key) override;
    void encodeDouble(double value, const QString& key) override;
    void encodeFloat(float value, const QString& key) override;
    void encodeBytes(const QByteArray& bytes, const QString& key) override;

    bool containsValue(const QString& key) const override;
    QVariant decodeObject(const QString& key) override;
    QVariantList decodeArrayOfObjects(const QString& key) override;
    bool decodeBool(const QString& key) override;
    qint32 decodeInt32(const QString& key) override;
    qint64 decodeInt64(const QString& key) override;
    double decodeDouble(const QString& key) override;
    float decodeFloat(const QString& key) override;
    QByteArray decodeBytes(const QString& key) override;
    QStringList decodingClassHierarchy() const override;

    void failWithError(const Error& error) override;
    bool hasFailed() const override { return !m_error.isNull(); }

private:
    enum class State : uchar { Unread, Reading, Read };
    struct Frame {
        QVariantMap values;
        QStringList classes;
    };

    QVariant value(const QString& key) const;
    QVariant decodeUid(const QVariant& reference);
    bool fail(const QString& reason, qint64 code = ReadCorruptError);
    void misuse(const char* call);

    QVariantList m_objects;
    QVariantMap m_top;
    QSet<QString> m_allowed;
    std::vector<QVariant> m_values;
    std::vector<State> m_states;
    std::vector<Frame> m_stack;
    Error m_error;
};

} // namespace platform
