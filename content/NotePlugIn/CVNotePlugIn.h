#pragma once

#include "content/core/CVPlugIn.h"

// The plug-in of notes: rich-text packages ("cvnote") of item type 1, saved as copies in the eight text
// formats, printed by their editor. It announces no pasteboard type of its own: the pasteboard import
// host reaches it by identifier, and it turns RTF, RTFD and string data into new notes.
class CVNotePlugIn : public CVPlugIn {
public:
    static QString classIdentifier() { return QStringLiteral("com.halvern.CVNotePlugIn"); }

    QString identifier() const override { return classIdentifier(); }
    int itemType() const override { return 1; }
    // A new list of new formats on every call.
    CVPlugInFormatList supportedFileFormats() override;
    // Built on first call and kept.
    CVPlugInFormatList exportableFileFormats() override;
    Capabilities capabilities() const override { return EditorCapability | PasteboardImportCapability | PrintCapability | PreferencesCapability; }
    CVPlugInPrefsViewController* prefsViewController() override;
    CVPlugInEditor* editorForItem(CVItem* item) override;
    // The note's first words, else "New Note", with the extension "cvnote"; empty for other types.
    QString suggestedNameForDataOfType(const QString& type, platform::Pasteboard& pasteboard) override;
    // A new note of the RTF or RTFD text (a string in the note font) at path, its extension hidden.
    bool writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path) override;
    // Note packages of the settings' look, as a string on the pasteboard makes them.
    TextFileWriter textFileWriter(const QString& text) override;

private:
    CVPlugInFormatList m_exportFormats;
};
