#pragma once

#include "content/core/CVPlugIn.h"

// The plug-in of sound items (type 4): the sound files the platform decodes and the usual sound types
// besides, shown in a player. A type that is both a movie and a sound type is a sound.
class CVSoundPlugIn : public CVPlugIn {
public:
    static QString classIdentifier() { return QStringLiteral("com.halvern.CVSoundPlugIn"); }

    CVSoundPlugIn();

    QString identifier() const override { return classIdentifier(); }
    Capabilities capabilities() const override { return EditorCapability; }
    int itemType() const override { return 4; }
    CVPlugInFormatList supportedFileFormats() override { return m_formats; }
    CVPlugInEditor* editorForItem(CVItem* item) override;

    // The platform's sound types followed by the common ones it may not list.
    static QStringList soundFileTypes();

private:
    CVPlugInFormatList m_formats;
};
