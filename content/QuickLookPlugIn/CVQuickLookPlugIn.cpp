/*
 * Describes the file formats the plug-in claims and creates the editor for an item. The
 * constructor builds the format list once, each entry joining type names, a localized title, this
 * plug-in's identifier and an import data type.
 */
#include "content/QuickLookPlugIn/CVQuickLookPlugIn.h"

#include "content/QuickLookPlugIn/CVQuickLookEditor.h"
#include "model/CVLibraryConstants.h"
#include "platform/core/LocalizedString.h"

namespace {
// Data types of the Recent Imports entries of mail messages and calendar events.
constexpr int MailMessageImportDataType = 9;
constexpr int EventImportDataType = 10;
} // namespace

CVQuickLookPlugIn::CVQuickLookPlugIn()
{
    // A format lists extensions and type identifiers side by side, so a new spelling of a type
    // belongs in the existing entry's list.
    m_formats = {
        std::make_shared<CVPlugInFormat>(
            QStringList{QStringLiteral("eml"), QStringLiteral("emlx"), QStringLiteral("'EMLX'"),
                        QStringLiteral("com.apple.mail.email"), QStringLiteral("com.apple.mail.emlx")},
            platform::localizedString(QStringLiteral("Mail Message")), classIdentifier(), CVDocumentItemType,
            MailMessageImportDataType),
        std::make_shared<CVPlugInFormat>(QStringList{QStringLiteral("ics")},
                                         platform::localizedString(QStringLiteral("iCal file")),
                                         classIdentifier(), CVDocumentItemType, EventImportDataType),
    };
}

CVPlugInEditor* CVQuickLookPlugIn::editorForItem(CVItem* item) { return new CVQuickLookEditor(item, this); }
