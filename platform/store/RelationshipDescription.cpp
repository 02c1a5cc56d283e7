/*
 * Turns the text form of a delete rule into its enum value, ignoring letter case and surrounding
 * whitespace.
 */
#include "platform/store/RelationshipDescription.h"

namespace platform {

// An unknown name returns false and leaves *rule untouched, so a default set by the caller
// beforehand survives.
bool RelationshipDescription::deleteRuleFromName(const QString& name, DeleteRule* rule)
{
    const QString lower = name.trimmed().toLower();
    if (lower == QLatin1String("nullify"))
        *rule = DeleteRule::Nullify;
    else if (lower == QLatin1String("cascade"))
        *rule = DeleteRule::Cascade;
    else if (lower == QLatin1String("deny"))
        *rule = DeleteRule::Deny;
    else if (lower == QLatin1String("no action") || lower == QLatin1String("noaction"))
        *rule = DeleteRule::NoAction;
    else
        return false;
    return true;
}

} // namespace platform
