#pragma once

#include "platform/text/AttributedString.h"
#include "platform/text/TextAttachment.h"

#include <QByteArray>
#include <QVariantMap>

#include <functional>

namespace platform {

// Writes an attributed string as RTF, everything RtfReader reads back: fonts, sizes, traits, colours,
// underline, strikethrough, super- and subscript, baseline offsets, links with their tool tips, paragraph
// styles and the document attributes. The output is 7-bit and deterministic (fonts and colours are
// numbered in order of first use); characters outside ASCII are written as \uN. Attributes this format has
// no place for (in-memory ones, a tool tip without a link) are not written.
//
// Plain RTF writes picture attachments back as pictures and leaves other files out.
class RtfWriter {
public:
    // Gives the file name an attachment is stored under in its package; an empty name, or no namer at
    // all (plain RTF), leaves the attachment out.
    using AttachmentNamer = std::function<QString(const TextAttachment& attachment)>;

    static QByteArray write(const AttributedString& text, const QVariantMap& documentAttributes = {},
                            const AttachmentNamer& attachmentNamer = {});
};

} // namespace platform
