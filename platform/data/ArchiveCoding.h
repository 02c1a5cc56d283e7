#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace platform {

class Coder;

// How one class is written into and read from keyed archives. The class name and its superclasses
// are what archives record ("$classname", "$classes"); the type is the QVariant type this coding
// writes (an invalid type: decode only, or objects found by class name, see KeyedArchiveRegistry).
struct ArchiveCoding {
    QString className;
    QStringList superclasses; // nearest first, without className; "NSObject" is added when missing
    QMetaType type;
    std::function<void(const QVariant& value, Coder& coder)> encode;
    std::function<QVariant(Coder& coder)> decode;

    QStringList classHierarchy() const;
};

} // namespace platform
