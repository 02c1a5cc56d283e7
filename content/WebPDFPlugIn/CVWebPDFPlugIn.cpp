/*
 * Ties the placeholder's extension to item type 7 and to this plug-in's identifier, so that a
 * registry lookup by extension leads back here, where a call makes a fresh editor.
 */
#include "content/WebPDFPlugIn/CVWebPDFPlugIn.h"

#include "content/WebPDFPlugIn/CVWebPDFEditor.h"
#include "content/WebPDFPlugIn/CVWebPDFURLFile.h"
#include "platform/core/LocalizedString.h"

CVPlugInFormatList CVWebPDFPlugIn::supportedFileFormats()
{
    return {std::make_shared<CVPlugInFormat>(QStringList{CVWebPDFURLFileExtension},
                                             platform::localizedString(QStringLiteral("Web Page PDF (Not Loaded)")),
                                             classIdentifier(), 7)};
}

CVPlugInEditor* CVWebPDFPlugIn::editorForItem(CVItem* item) { return new CVWebPDFEditor(item, this); }
