#pragma once

#include "content/core/CVPlugIn.h"

// The plug-in of program source: every file typed as source code, and the languages of the list
// ":/content/SourceCodeFormats.plist" (rows of "fileTypes" and "name"), as documents of item type 2
// shown in CVSourceCodeEditor. It is registered after the text plug-in, so the listed types open here.
//
// The text editor in its plain-source kind, with the languages of ":/content/SourceCodeFormats.plist" (type
// identifiers, so they win over the text plug-in by exact lookup).
class CVSourceCodePlugIn : public CVPlugIn {
public:
    static QString classIdentifier() { return QStringLiteral("com.halvern.CVSourceCodePlugIn"); }
    static inline const QString FormatsResource = QStringLiteral(":/content/SourceCodeFormats.plist");

    CVSourceCodePlugIn();
    // The formats: "Source Code" first, then one per row of the list at path (missing or damaged: none).
    static CVPlugInFormatList formatsFromList(const QString& path);

    QString identifier() const override { return classIdentifier(); }
    Capabilities capabilities() const override { return EditorCapability; }
    CVPlugInFormatList supportedFileFormats() override { return m_formats; }
    CVPlugInEditor* editorForItem(CVItem* item) override;

private:
    CVPlugInFormatList m_formats;
};
