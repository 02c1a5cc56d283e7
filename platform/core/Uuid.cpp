/*
 * Wraps QUuid; the 36-character test rules out the braced form, and the all-zero UUID counts as
 * invalid.
 */
#include "platform/core/Uuid.h"

#include <QUuid>

namespace platform {

QString Uuid::createString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool Uuid::isValidString(const QString& text)
{
    return text.size() == 36 && !QUuid::fromString(text).isNull();
}

} // namespace platform
