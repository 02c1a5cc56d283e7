#pragma once

#include "content/core/CVPlugIn.h"

inline const QString CVWebArchivePboardType = QStringLiteral("Apple Web Archive pasteboard type");

// The plug-in of web archives and of their placeholders ("cvwaurl" files, pages not loaded yet): web
// pages (item type 7) shown in the web archive editor, and web archives on a pasteboard written as new
// archive files.
class CVWebArchivePlugIn : public CVPlugIn {
public:
    CVWebArchivePlugIn();

    static QString classIdentifier() { return QStringLiteral("com.halvern.CVWebArchivePlugIn"); }

    QString identifier() const override { return classIdentifier(); }
    Capabilities capabilities() const override { return EditorCapability | PasteboardImportCapability; }
    int itemType() const override { return 7; }
    CVPlugInFormatList supportedFileFormats() override { return m_formats; }
    QStringList readablePasteboardTypes() const override { return {CVWebArchivePboardType}; }
    CVPlugInEditor* editorForItem(CVItem* item) override;
    QString suggestedNameForDataOfType(const QString& type, platform::Pasteboard& pasteboard) override;
    // Archive data only, and only data that reads as an archive.
    bool writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path) override;

private:
    CVPlugInFormatList m_formats;
};
