#pragma once

#include "platform/text/AttributedString.h"

#include <QByteArray>
#include <QVariantMap>

namespace platform {

// Writes rich text as a Word 2003 XML document: one XML file whose root is w:wordDocument, with the
// pictures of image attachments inside it in base64. It keeps what DocxWriter keeps: paragraph
// alignment, indents, spacing and tab stops, fonts, traits, sizes, colours, links and pictures, and the
// page size and margins the document attributes give.
class WordMLWriter {
public:
    static QByteArray write(const AttributedString& text, const QVariantMap& documentAttributes);
};

} // namespace platform
