/*
 * Classifies single characters by Unicode properties and short lists, without looking at their
 * neighbours.
 */
#include "util/CharacterSetExtensions.h"

namespace HSExtensions {

bool isURLDelimiter(QChar c)
{
    switch (c.unicode()) {
    case '(':
    case ')':
    case '{':
    case '}':
    case '[':
    case ']':
        return true;
    default:
        return c.isSpace();
    }
}

bool isEmailDelimiter(QChar c)
{
    if (c.isSpace())
        return true;
    // These four are punctuation themselves, so they must be excepted before isPunct is asked.
    switch (c.unicode()) {
    case '@':
    case '_':
    case '.':
    case '-':
        return false;
    default:
        return c.isPunct();
    }
}

} // namespace HSExtensions
