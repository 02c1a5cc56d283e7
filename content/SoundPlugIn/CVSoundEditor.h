#pragma once

#include "content/MoviePlugIn/CVMovieEditor.h"

// The player of a sound item: the movie player without a picture.
class CVSoundEditor : public CVMovieEditor {
    Q_OBJECT

public:
    using CVMovieEditor::CVMovieEditor;

    QString nibName() const override { return QStringLiteral("SoundView"); }

protected:
    QString failureLogTemplate() const override { return QStringLiteral("Failed to open sound: %@"); }
    bool showsVideo() const override { return false; }
};
