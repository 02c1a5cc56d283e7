#pragma once

#include "content/core/CVPlugIn.h"
#include "platform/text/AttributedString.h"

// The plug-in of text documents: rich and plain text files (RTF, RTFD, plain text in any encoding) of
// item type 2, shown and saved back in their own format by CVTextEditor. It turns RTFD, RTF, HTML,
// web-archive and string pasteboard data into new document files (HTML and web archives become RTFD,
// strings UTF-16 text) and saves copies in the eight text export formats.
//
// Plain text is claimed by its extensions "txt" and "text", so the text types other plug-ins claim by
// extension keep them.
class CVTextPlugIn : public CVPlugIn {
public:
    static QString classIdentifier() { return QStringLiteral("com.halvern.CVTextPlugIn"); }
    // The types the text reader understands, HTML and web archives left out (they have plug-ins of their
    // own), then the HFS type of UTF-16 text.
    static QStringList textTypes();

    CVTextPlugIn();
    QString identifier() const override { return classIdentifier(); }
    Capabilities capabilities() const override { return EditorCapability | PasteboardImportCapability | PreferencesCapability; }
    CVPlugInPrefsViewController* prefsViewController() override;
    CVPlugInFormatList supportedFileFormats() override { return m_formats; }
    CVPlugInFormatList exportableFileFormats() override;
    QStringList readablePasteboardTypes() const override;
    CVPlugInEditor* editorForItem(CVItem* item) override;
    QString suggestedNameForDataOfType(const QString& type, platform::Pasteboard& pasteboard) override;
    bool writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path) override;
    // UTF-16 text files, as a string on the pasteboard makes them.
    TextFileWriter textFileWriter(const QString& text) override;

    // The rich text of pasteboard data of type (RTFD, RTF, HTML or web archive); false, with a reason,
    // when it cannot be read. The note plug-in reads its pasteboard text the same way.
    static bool attributedStringFromPasteboard(const QString& type, platform::Pasteboard& pasteboard,
                                               platform::AttributedString* text, QString* reason = nullptr);

private:
    CVPlugInFormatList m_formats;
    CVPlugInFormatList m_exportFormats;
};
