#pragma once

#include "content/core/CVPlugIn.h"

// The plug-in of notes: rich-text packages ("cvnote") of item type 1, saved as copies in the eight text
// formats. It reads no pasteboard type of its own: the pasteboard import host reaches it by identifier.
class CVNotePlugIn : public CVPlugIn {
public:
    static QString classIdentifier() { return QStringLiteral("com.halvern.CVNotePlugIn"); }

    QString identifier() const override { return classIdentifier(); }
    int itemType() const override { return 1; }
    // A new list of new formats on every call.
    CVPlugInFormatList supportedFileFormats() override;
    // Built on first call and kept.
    CVPlugInFormatList exportableFileFormats() override;
    Capabilities capabilities() const override { return EditorCapability; }
    CVPlugInEditor* editorForItem(CVItem* item) override;

private:
    CVPlugInFormatList m_exportFormats;
};
