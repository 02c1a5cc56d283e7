#pragma once

#include "model/CVLibraryObject.h"

#include <QString>

// An item of the library: a note, document, image, sound, movie, bookmark or web page, kept as a file in
// the library folder.
class CVItem : public CVLibraryObject {
public:
    CVItem();
    ~CVItem() override;

    // The localized singular name of an item type ("Note" ... "Web Page"); a null string for other codes.
    static QString localizedStringForItemType(int itemType);
};
