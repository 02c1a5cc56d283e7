#include "model/CVLibrary.h"

#include "model/CVLibraryConstants.h"

CVLibrary::CVLibrary() = default;
CVLibrary::~CVLibrary() = default;

QString CVLibrary::defaultIdentifier() const
{
    return CVLibraryIdentifier;
}

bool CVLibrary::canDeleteForSync() const
{
    return false;
}
