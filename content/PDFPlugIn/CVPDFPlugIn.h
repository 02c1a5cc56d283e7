#pragma once

#include "content/core/CVPlugIn.h"

// The plug-in of PDF documents: items of type 2 shown in a viewer, and PDF data on a pasteboard written
// as a new PDF file.
class CVPDFPlugIn : public CVPlugIn {
public:
    static QString classIdentifier() { return QStringLiteral("com.halvern.CVPDFPlugIn"); }

    QString identifier() const override { return classIdentifier(); }
    Capabilities capabilities() const override
    {
        return EditorCapability | PasteboardImportCapability | PreferencesCapability;
    }
    // A new list of new formats on every call.
    CVPlugInFormatList supportedFileFormats() override;
    QStringList readablePasteboardTypes() const override;
    CVPlugInEditor* editorForItem(CVItem* item) override;
    CVPlugInPrefsViewController* prefsViewController() override;
    QString suggestedNameForDataOfType(const QString& type, platform::Pasteboard& pasteboard) override;
    // PDF data only, and never none: the file is written whole or not at all.
    bool writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path) override;
};
