#pragma once

#include "content/core/CVPlugIn.h"

// The plug-in of last resort: it claims mail messages and calendar files, and the registry gives it
// every file no other plug-in claims. Its items are documents, shown in the generic preview.
class CVQuickLookPlugIn : public CVPlugIn {
public:
    static QString classIdentifier() { return QStringLiteral("com.halvern.CVQuickLookPlugIn"); }

    CVQuickLookPlugIn();

    QString identifier() const override { return classIdentifier(); }
    Capabilities capabilities() const override { return EditorCapability; }
    CVPlugInFormatList supportedFileFormats() override { return m_formats; }
    CVPlugInEditor* editorForItem(CVItem* item) override;

private:
    CVPlugInFormatList m_formats;
};
