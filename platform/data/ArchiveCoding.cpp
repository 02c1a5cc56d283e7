/*
 * Builds the class chain an archive records: className first, then its superclasses, with NSObject
 * appended unless already listed.
 */
#include "platform/data/ArchiveCoding.h"

namespace platform {

QStringList ArchiveCoding::classHierarchy() const
{
    QStringList classes{className};
    classes += superclasses;
    if (!classes.contains(QStringLiteral("NSObject")))
        classes.append(QStringLiteral("NSObject"));
    return classes;
}

} // namespace platform
