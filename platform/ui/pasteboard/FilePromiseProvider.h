#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The source of promised files: when a promise is taken up, it writes the files into the folder it
// is given and answers their names (single names inside that folder).
class FilePromiseProvider {
public:
    virtual ~FilePromiseProvider() = default;
    virtual QStringList namesOfPromisedFilesDroppedAtDestination(const QString& destinationFolder) = 0;
};

} // namespace platform
