#pragma once

#include "content/core/CVPlugIn.h"

// The plug-in of HTML and XHTML documents: web pages (item type 7) shown in the HTML editor, and HTML on
// a pasteboard written byte for byte as a new HTML file.
class CVHTMLPlugIn : public CVPlugIn {
public:
    CVHTMLPlugIn();

    static QString classIdentifier() { return QStringLiteral("com.halvern.CVHTMLPlugIn"); }

    QString identifier() const override { return classIdentifier(); }
    Capabilities capabilities() const override { return EditorCapability | PasteboardImportCapability | PreferencesCapability; }
    CVPlugInPrefsViewController* prefsViewController() override;
    int itemType() const override { return 7; }
    // The same two formats on every call.
    CVPlugInFormatList supportedFileFormats() override { return m_formats; }
    QStringList readablePasteboardTypes() const override;
    CVPlugInEditor* editorForItem(CVItem* item) override;
    // Named after the visible text of the HTML; "New HTML Document.html" when it has none.
    QString suggestedNameForDataOfType(const QString& type, platform::Pasteboard& pasteboard) override;
    bool writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path) override;

private:
    CVPlugInFormatList m_formats;
};
