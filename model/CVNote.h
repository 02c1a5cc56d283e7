#pragma once

#include "model/CVItem.h"

// A note: an item of type 1, kept as a rich-text package, with the note's own attributes
// ("noteAttributesData" and its transient decoded form "noteAttributes") for the note editor.
class CVNote : public CVItem {
public:
    CVNote();
    ~CVNote() override;
};
