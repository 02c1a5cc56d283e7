#pragma once

#include "content/TextPlugIn/CVTextEditor.h"

// The editor of program source: the file as plain text in the plain-text font, without strip, zoom or
// rich text, saved back in the encoding it was read in.
class CVSourceCodeEditor : public CVTextEditor {
    Q_OBJECT
public:
    CVSourceCodeEditor(CVItem* item, CVPlugIn* plugIn);

    QString nibName() const override { return QStringLiteral("SourceCodeView"); }
};
