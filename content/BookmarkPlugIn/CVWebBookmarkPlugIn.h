#pragma once

#include "content/core/CVPlugIn.h"

// The plug-in of bookmark items (item type 6): the nine bookmark file kinds, the pasteboard types
// bookmarks are made from, and the bookmark editor with its live preview.
class CVWebBookmarkPlugIn : public CVPlugIn {
public:
    CVWebBookmarkPlugIn();

    static QString classIdentifier() { return QStringLiteral("com.halvern.CVWebBookmarkPlugIn"); }

    QString identifier() const override { return classIdentifier(); }
    Capabilities capabilities() const override { return EditorCapability | PreferencesCapability; }
    CVPlugInPrefsViewController* prefsViewController() override;
    int itemType() const override { return 6; }
    CVPlugInFormatList supportedFileFormats() override { return m_formats; }
    CVPlugInEditor* editorForItem(CVItem* item) override;

private:
    CVPlugInFormatList m_formats;
};
