#pragma once

#include "content/core/CVPlugIn.h"

// The plug-in of image items (type 3): every image type the platform reads, shown in a read-only viewer;
// TIFF data on a pasteboard becomes a new image file.
class CVImagePlugIn : public CVPlugIn {
public:
    static QString classIdentifier() { return QStringLiteral("com.halvern.CVImagePlugIn"); }

    CVImagePlugIn();

    QString identifier() const override { return classIdentifier(); }
    Capabilities capabilities() const override
    {
        return EditorCapability | PasteboardImportCapability | PreferencesCapability;
    }
    int itemType() const override { return 3; }
    CVPlugInFormatList supportedFileFormats() override { return m_formats; }
    QStringList readablePasteboardTypes() const override;
    CVPlugInEditor* editorForItem(CVItem* item) override;
    CVPlugInPrefsViewController* prefsViewController() override;
    // The pasteboard's "public.url-name" (else "New Image"), with the extension of the promised file's
    // image format when there is one, else "tiff"; never two extensions for one format.
    QString suggestedNameForDataOfType(const QString& type, platform::Pasteboard& pasteboard) override;
    // TIFF data only: converted to the promised file's image format when the pasteboard promises one,
    // else written unchanged. Data that is no image writes nothing.
    bool writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path) override;

    // The image formats ("png", "jpeg", ...) the platform writes for a file type (an extension or a type
    // identifier): TIFF, BMP, GIF, JPEG, PNG or JPEG 2000; empty for any other.
    static QByteArray bitmapFormatForFileType(const QString& fileType);

private:
    CVPlugInFormatList m_formats;
};
