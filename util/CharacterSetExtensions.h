#pragma once

#include <QChar>

// The character sets that end detected links. Each answers whether a character belongs to it.
namespace HSExtensions {

// White space and line breaks, plus "(){}[]": what ends a web address.
bool isURLDelimiter(QChar c);
// White space, line breaks and all punctuation except "@", "_", "." and "-": what ends an e-mail
// address on either side.
bool isEmailDelimiter(QChar c);

} // namespace HSExtensions
