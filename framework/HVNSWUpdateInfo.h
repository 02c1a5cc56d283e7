#pragma once

#include "platform/core/Error.h"
#include "platform/core/Object.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

// The update record a server delivers for a program: which version is the newest, where to download it
// and where its release notes are. On the wire it is a property-list dictionary whose keys are the
// property names below; it is read from outside, so only that shape is accepted, and the three
// addresses must be http or https (they are opened in the browser and loaded into the panel).
class HVNSWUpdateInfo : public platform::Object {
public:
    HVNSWUpdateInfo() = default;

    // Reads a record; null (with the reason) when the data is not a dictionary of the expected types.
    static std::unique_ptr<HVNSWUpdateInfo> fromPropertyList(const QVariant& record, platform::Error* error = nullptr);
    // The record as a property-list dictionary, absent values left out.
    QVariantMap propertyList() const;
    std::unique_ptr<HVNSWUpdateInfo> copy() const;

    QString productIdentifier() const { return m_productIdentifier; }
    void setProductIdentifier(const QString& value) { changeValue(m_productIdentifier, value, QStringLiteral("productIdentifier")); }
    QString productName() const { return m_productName; }
    void setProductName(const QString& value) { changeValue(m_productName, value, QStringLiteral("productName")); }
    qint64 versionIdentifier() const { return m_versionIdentifier; }
    void setVersionIdentifier(qint64 value) { changeValue(m_versionIdentifier, value, QStringLiteral("versionIdentifier")); }
    QString versionString() const { return m_versionString; }
    void setVersionString(const QString& value) { changeValue(m_versionString, value, QStringLiteral("versionString")); }
    QUrl directDownloadURL() const { return m_directDownloadURL; }
    void setDirectDownloadURL(const QUrl& value) { changeValue(m_directDownloadURL, value, QStringLiteral("directDownloadURL")); }
    QUrl productPageURL() const { return m_productPageURL; }
    void setProductPageURL(const QUrl& value) { changeValue(m_productPageURL, value, QStringLiteral("productPageURL")); }
    QUrl updateInfoURL() const { return m_updateInfoURL; }
    void setUpdateInfoURL(const QUrl& value) { changeValue(m_updateInfoURL, value, QStringLiteral("updateInfoURL")); }

    // The running program's build version (CFBundleVersion of its Info dictionary).
    static QString currentVersionString();

    QString className() const override { return QStringLiteral("HVNSWUpdateInfo"); }

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    QString m_productIdentifier;
    QString m_productName;
    qint64 m_versionIdentifier = 0;
    QString m_versionString;
    QUrl m_directDownloadURL;
    QUrl m_productPageURL;
    QUrl m_updateInfoURL;
};
