#pragma once

#include "platform/data/ArchiveCoding.h"

#include <QList>
#include <QStringList>

namespace platform {

// The codings of the platform's value classes, in the form other archivers write them:
//   NSDate (QDateTime), NSArray/NSMutableArray (QVariantList), NSDictionary/NSMutableDictionary
//   (QVariantMap, string keys), NSSet/NSMutableSet (ArchivedSet), NSURL (QUrl), NSColor (QColor),
//   NSFont (QFont: the archived name is the family), NSParagraphStyle/NSMutableParagraphStyle and
//   NSTextTab (ParagraphStyle), NSFileWrapper (FileWrapper), and the object forms of NSString,
//   NSMutableString, NSData and NSMutableData. Strings, numbers and data are otherwise stored inline.
class ArchiveValueCodings {
public:
    static QList<ArchiveCoding> all();
    // The class names above, for allow-lists of archives that hold only values.
    static QStringList classNames();
};

} // namespace platform
