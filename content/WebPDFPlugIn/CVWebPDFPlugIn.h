#pragma once

#include "content/core/CVPlugIn.h"

// The plug-in of web pages waiting to be kept as PDFs: the "cvpdfurl" placeholder (item type 7, web page),
// whose editor renders the page into a PDF the PDF plug-in shows from then on.
class CVWebPDFPlugIn : public CVPlugIn {
public:
    static QString classIdentifier() { return QStringLiteral("com.halvern.WebPDFPlugin"); }

    QString identifier() const override { return classIdentifier(); }
    Capabilities capabilities() const override { return EditorCapability; }
    int itemType() const override { return 7; }
    // A new list on every call.
    CVPlugInFormatList supportedFileFormats() override;
    CVPlugInEditor* editorForItem(CVItem* item) override;
};
