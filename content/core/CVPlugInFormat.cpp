/*
 * Fills a format in one step, except the document type, which stays empty until setDocumentType
 * sets it.
 */
#include "content/core/CVPlugInFormat.h"

CVPlugInFormat::CVPlugInFormat(const QStringList& fileTypes, const QString& localizedName,
                               const QString& plugInIdentifier, int itemType, int importDataType)
    : m_fileTypes(fileTypes), m_localizedName(localizedName), m_plugInIdentifier(plugInIdentifier),
      m_itemType(itemType), m_importDataType(importDataType)
{
}
