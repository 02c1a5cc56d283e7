#pragma once

#include "model/CVLibraryObject.h"

// The single root object of a library store (entity "Library").
class CVLibrary : public CVLibraryObject {
public:
    CVLibrary();
    ~CVLibrary() override;

    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;
};
