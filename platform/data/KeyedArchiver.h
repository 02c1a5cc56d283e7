#pragma once

#include "platform/core/PropertyList.h"
#include "platform/data/Coder.h"

#include <QHash>

#include <vector>

namespace platform {

// Writes objects as a keyed archive: a property list {"$archiver": "NSKeyedArchiver", "$version":
// 100000, "$top": {"root": UID}, "$objects": ["$null", ...]} in which every object is a dictionary
// naming its class through "$class" ({"$classname", "$classes"}) and referring to the objects it
// holds by UID. Strings, numbers and data stand in "$objects" as they are. A platform::Object*
// encoded twice is written once, so shared references and cycles survive; values are copied.
class KeyedArchiver : public Coder {
public:
    static inline const QString RootKey = QStringLiteral("root");

    explicit KeyedArchiver(PropertyListFormat format = PropertyListFormat::Binary);

    static QByteArray archivedDataWithRootObject(const QVariant& root, Error* error = nullptr);
    // Written atomically.
    static bool archiveRootObject(const QVariant& root, const QString& path, Error* error = nullptr);

    // The archive of everything encoded so far (at the top level, usually one object under RootKey);
    // empty with an error when an object could not be encoded.
    QByteArray finishEncoding(Error* error = nullptr);

    bool isEncoding() const override { return true; }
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
    QStringList decodingClassHierarchy() const override { return {}; }

    void failWithError(const Error& error) override;
    bool hasFailed() const override { return !m_error.isNull(); }

private:
    quint64 encodeValue(const QVariant& value);
    quint64 classUid(const QStringList& classes);
    void setValue(const QString& key, const QVariant& value);
    void misuse(const char* call);

    PropertyListFormat m_format;
    QVariantList m_objects;
    std::vector<QVariantMap> m_stack; // [0] is "$top"
    QHash<QString, quint64> m_strings;
    QHash<QString, quint64> m_classes;
    QHash<const void*, quint64> m_identities; // objects, and the contents of containers
    std::vector<QVariant> m_kept;              // the containers whose contents are named above
    Error m_error;
};

} // namespace platform
