#pragma once

#include "content/core/CVPlugIn.h"

// The plug-in of movie items (type 5): the media files the platform decodes that are not sound files
// (and never PDF), shown in a player.
class CVMoviePlugIn : public CVPlugIn {
public:
    static QString classIdentifier() { return QStringLiteral("com.halvern.CVMoviePlugIn"); }

    CVMoviePlugIn();

    QString identifier() const override { return classIdentifier(); }
    Capabilities capabilities() const override { return EditorCapability; }
    int itemType() const override { return 5; }
    CVPlugInFormatList supportedFileFormats() override { return m_formats; }
    CVPlugInEditor* editorForItem(CVItem* item) override;

private:
    CVPlugInFormatList m_formats;
};
