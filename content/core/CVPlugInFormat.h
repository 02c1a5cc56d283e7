#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// One file format of a content plug-in, also used for the formats an editor saves copies in. File types
// share one key space of three forms: a type identifier ("com.halvern.corvale.note"), a lower-case
// extension without the dot ("cvnote"), or a four-character HFS type between single quotes ("'PDF '").
// A format belongs to the plug-in that made it; the registry and the Save As accessory only share it.
class CVPlugInFormat {
public:
    CVPlugInFormat() = default;
    CVPlugInFormat(const QStringList& fileTypes, const QString& localizedName, const QString& plugInIdentifier,
                   int itemType, int importDataType = 0);

    // For an export format, the extensions the saved file may take; may be empty.
    QStringList fileTypes() const { return m_fileTypes; }
    void setFileTypes(const QStringList& fileTypes) { m_fileTypes = fileTypes; }
    QString localizedName() const { return m_localizedName; }
    void setLocalizedName(const QString& name) { m_localizedName = name; }
    // The registry maps a format back to its plug-in through this.
    QString plugInIdentifier() const { return m_plugInIdentifier; }
    void setPlugInIdentifier(const QString& identifier) { m_plugInIdentifier = identifier; }
    // The item type (1 note ... 7 web page) of items whose file has this format.
    int itemType() const { return m_itemType; }
    void setItemType(int itemType) { m_itemType = itemType; }
    // Export formats only: the text document type the editor writes (platform/text's document types).
    QString documentType() const { return m_documentType; }
    void setDocumentType(const QString& documentType) { m_documentType = documentType; }
    // The data type of the Recent Imports entry of items added from a pasteboard in this format; 0 is an
    // ordinary file, which the callers show as data type 1.
    int importDataType() const { return m_importDataType; }
    void setImportDataType(int importDataType) { m_importDataType = importDataType; }

    std::shared_ptr<CVPlugInFormat> copy() const { return std::make_shared<CVPlugInFormat>(*this); }

    bool operator==(const CVPlugInFormat&) const = default;

private:
    QStringList m_fileTypes;
    QString m_localizedName;
    QString m_plugInIdentifier;
    int m_itemType = 2;
    QString m_documentType;
    int m_importDataType = 0;
};

using CVPlugInFormatPointer = std::shared_ptr<CVPlugInFormat>;
using CVPlugInFormatList = QList<CVPlugInFormatPointer>;
