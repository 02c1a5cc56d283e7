#pragma once

#include <QString>

namespace platform {

class Pasteboard;

// The owner of declared pasteboard types whose data it writes only when someone asks for it.
class PasteboardOwner {
public:
    virtual ~PasteboardOwner() = default;
    // Write the data of type now (setData, setString, setPropertyList on pasteboard).
    virtual void pasteboardProvideDataForType(Pasteboard& pasteboard, const QString& type) = 0;
    // Someone else declared new contents; the owner's types are gone.
    virtual void pasteboardChangedOwner(Pasteboard& pasteboard) { (void)pasteboard; }
};

} // namespace platform
