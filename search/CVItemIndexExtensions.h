#pragma once

#include <QString>

class CVItem;

// What the content indexes and the tagging jobs read of an item: whether it needs a document in the
// Content index, and the text the program supplies itself (bookmarks and e-mail messages).
namespace CVItemIndexExtensions {

bool customContentIndexingRequired(const CVItem* item);
bool providesTextContentForIndexing(const CVItem* item);
// The item's full path; for a note package or an RTFD document, its "TXT.rtf".
QString filenameForIndexing(const CVItem* item);
// The bookmark or e-mail text; null when there is none.
QString textContentForIndexing(const CVItem* item);

// The text of an e-mail message: the address and subject headers, then the body (the first part of a
// multipart/alternative message).
QString emailContentForIndexing(const QString& message);
// A bookmark's name (its URL's host when it has none), a space and its URL.
QString bookmarkContentForIndexing(const QString& name, const QString& url);

} // namespace CVItemIndexExtensions
