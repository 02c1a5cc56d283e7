/*
 * Turns a property-list dictionary into an update record and back. Reading goes through small
 * helpers that share one convention: an absent key leaves the default and succeeds, while a value
 * of the wrong type fails with a reason naming the key. The first failure discards the half-filled
 * record, so a caller gets a complete one or null. Reading, writing, copying and the accessor
 * table each list the fields by hand, so a new field has to be added to all four.
 */
#include "framework/HVNSWUpdateInfo.h"

#include "framework/HVNBundleInfo.h"

#include "platform/core/Accessors.h"

namespace {

// Domain and code have the same values as HVNErrorDomain and HVNSWUpdateCheckFailedErrorCode,
// which the checker uses for its own failure.
const QString kErrorDomain = QStringLiteral("HVNErrorDomain");
constexpr int kMalformedRecordCode = 10000;

platform::Error malformed(const QString& reason)
{
    return platform::Error::make(kErrorDomain, kMalformedRecordCode,
                                 QStringLiteral("The update information cannot be read."), reason);
}

// Returns false just for a value of the wrong type. When the key is absent, out keeps what it held
// and the result is true.
bool readString(const QVariantMap& record, const QString& key, QString& out, platform::Error* error)
{
    const QVariant value = record.value(key);
    if (!value.isValid())
        return true;
    // The stored type is compared, not what it could convert to, so the number 5 is refused rather
    // than read as "5".
    if (value.typeId() != QMetaType::QString) {
        platform::setError(error, malformed(QStringLiteral("\"%1\" is not a string.").arg(key)));
        return false;
    }
    out = value.toString();
    return true;
}

bool readWebAddress(const QVariantMap& record, const QString& key, QUrl& out, platform::Error* error)
{
    QString text;
    if (!readString(record, key, text, error))
        return false;
    // An empty string is treated like an absent key and leaves out untouched.
    if (text.isEmpty())
        return true;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host is checked separately because a text like "https:page" has an accepted scheme but
    // names no server.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        platform::setError(error, malformed(QStringLiteral("\"%1\" is not a web address.").arg(key)));
        return false;
    }
    out = url;
    return true;
}

} // namespace

std::unique_ptr<HVNSWUpdateInfo> HVNSWUpdateInfo::fromPropertyList(const QVariant& record, platform::Error* error)
{
    // An invalid QVariant ends here too; that is what the checker passes when the data is over the
    // size limit.
    if (record.typeId() != QMetaType::QVariantMap) {
        platform::setError(error, malformed(QStringLiteral("The record is not a dictionary.")));
        return nullptr;
    }
    const QVariantMap map = record.toMap();
    auto info = std::make_unique<HVNSWUpdateInfo>();
    const QVariant version = map.value(QStringLiteral("versionIdentifier"));
    // Without the key the version stays 0, which the checker finds newer only if the running
    // version is negative.
    if (version.isValid()) {
        // Booleans, floating-point numbers and numeric strings are refused, although toLongLong()
        // could convert them.
        if (version.typeId() != QMetaType::LongLong && version.typeId() != QMetaType::ULongLong
            && version.typeId() != QMetaType::Int) {
            platform::setError(error, malformed(QStringLiteral("\"versionIdentifier\" is not an integer.")));
            return nullptr;
        }
        info->m_versionIdentifier = version.toLongLong();
    }
    // The chain stops at the first failing field, so the error describes that one and later fields
    // are not read.
    if (!readString(map, QStringLiteral("productIdentifier"), info->m_productIdentifier, error)
        || !readString(map, QStringLiteral("productName"), info->m_productName, error)
        || !readString(map, QStringLiteral("versionString"), info->m_versionString, error)
        || !readWebAddress(map, QStringLiteral("directDownloadURL"), info->m_directDownloadURL, error)
        || !readWebAddress(map, QStringLiteral("productPageURL"), info->m_productPageURL, error)
        || !readWebAddress(map, QStringLiteral("updateInfoURL"), info->m_updateInfoURL, error))
        return nullptr;
    return info;
}

QVariantMap HVNSWUpdateInfo::propertyList() const
{
    QVariantMap map;
    const auto put = [&map](const QString& key, const QString& value) {
        if (!value.isEmpty())
            map.insert(key, value);
    };
    put(QStringLiteral("productIdentifier"), m_productIdentifier);
    put(QStringLiteral("productName"), m_productName);
    // Written even when it is 0, unlike the text fields; as a qint64 it has one of the types
    // fromPropertyList() accepts.
    map.insert(QStringLiteral("versionIdentifier"), m_versionIdentifier);
    put(QStringLiteral("versionString"), m_versionString);
    put(QStringLiteral("directDownloadURL"), m_directDownloadURL.toString());
    put(QStringLiteral("productPageURL"), m_productPageURL.toString());
    put(QStringLiteral("updateInfoURL"), m_updateInfoURL.toString());
    return map;
}

// Fields are assigned directly instead of through the setters, so copying does not go through
// changeValue().
std::unique_ptr<HVNSWUpdateInfo> HVNSWUpdateInfo::copy() const
{
    auto other = std::make_unique<HVNSWUpdateInfo>();
    other->m_productIdentifier = m_productIdentifier;
    other->m_productName = m_productName;
    other->m_versionIdentifier = m_versionIdentifier;
    other->m_versionString = m_versionString;
    other->m_directDownloadURL = m_directDownloadURL;
    other->m_productPageURL = m_productPageURL;
    other->m_updateInfoURL = m_updateInfoURL;
    return other;
}

QString HVNSWUpdateInfo::currentVersionString()
{
    return HVNBundleInfo::mainInfoDictionary().value(QStringLiteral("CFBundleVersion")).toString();
}

const platform::KeyValueAccessors* HVNSWUpdateInfo::accessors() const
{
    // Built on the first call and shared by all records, so the returned pointer stays valid after
    // a record is gone. It extends the base class's table.
    static const platform::Accessors<HVNSWUpdateInfo> table =
        platform::Accessors<HVNSWUpdateInfo>(Object::accessors())
            .property(QStringLiteral("productIdentifier"), &HVNSWUpdateInfo::productIdentifier, &HVNSWUpdateInfo::setProductIdentifier)
            .property(QStringLiteral("productName"), &HVNSWUpdateInfo::productName, &HVNSWUpdateInfo::setProductName)
            .property(QStringLiteral("versionIdentifier"), &HVNSWUpdateInfo::versionIdentifier, &HVNSWUpdateInfo::setVersionIdentifier)
            .property(QStringLiteral("versionString"), &HVNSWUpdateInfo::versionString, &HVNSWUpdateInfo::setVersionString)
            .property(QStringLiteral("directDownloadURL"), &HVNSWUpdateInfo::directDownloadURL, &HVNSWUpdateInfo::setDirectDownloadURL)
            .property(QStringLiteral("productPageURL"), &HVNSWUpdateInfo::productPageURL, &HVNSWUpdateInfo::setProductPageURL)
            .property(QStringLiteral("updateInfoURL"), &HVNSWUpdateInfo::updateInfoURL, &HVNSWUpdateInfo::setUpdateInfoURL)
            .value(QStringLiteral("currentVersionString"), [](const HVNSWUpdateInfo*) { return QVariant(currentVersionString()); });
    return &table;
}
