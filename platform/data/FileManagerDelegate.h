#pragma once

#include <QString>

namespace platform {

class FileManager;

// Asked before a file manager moves or removes an item; answering false refuses the operation. Both
// answers default to yes, so a delegate implements only the questions it cares about.
class FileManagerDelegate {
public:
    virtual ~FileManagerDelegate() = default;
    virtual bool shouldMoveItem(FileManager& manager, const QString& sourcePath, const QString& destinationPath)
    {
        return true;
    }
    virtual bool shouldRemoveItem(FileManager& manager, const QString& path) { return true; }
};

} // namespace platform
