/*
 * Fixes the kind at construction, so every file opens as unformatted text.
 */
#include "content/SourceCodePlugIn/CVSourceCodeEditor.h"

CVSourceCodeEditor::CVSourceCodeEditor(CVItem* item, CVPlugIn* plugIn)
    : CVTextEditor(item, plugIn, Kind::PlainSource)
{
}
