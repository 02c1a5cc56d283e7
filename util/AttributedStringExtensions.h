#pragma once

#include "platform/text/AttributedString.h"

#include <QString>

// Links found in text by the program: web addresses ("http://", "https://", "ftp://", "mailto://"),
// "www." addresses and e-mail addresses become links, marked so that they can be taken away again.
// Detected links carry three attributes over the same range: the link (a QUrl), the tool-tip (the
// address; "Email ADDRESS" for mail) and CVTemporaryLinkAttributeName set to true. A range where the
// marker is present and false is never touched; a link without the marker (the user's own) is not
// removed, though detection lays a detected link over matching text.
namespace HSExtensions {

// In memory only: never written to a file.
inline const QString CVTemporaryLinkAttributeName = QStringLiteral("CVTemporaryLinkAttributeName");

// Detects links over the whole string (range does not narrow it: a link may reach beyond any range).
void checkForLinksInRange(platform::AttributedString& string, platform::TextRange range);
// Removes the detected links (link, marker and tool-tip) of the runs inside range.
void removeTemporaryLinksInRange(platform::AttributedString& string, platform::TextRange range);

} // namespace HSExtensions
