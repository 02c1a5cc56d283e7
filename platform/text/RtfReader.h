#pragma once

#include "platform/core/Error.h"
#include "platform/text/AttributedString.h"
#include "platform/text/TextAttachment.h"

#include <QByteArray>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace platform {

// Reads RTF into an attributed string and its document attributes.
//
// Read: groups and control words; font and colour tables; character formatting (font, size, bold,
// italic, underline, strikethrough, super- and subscript, baseline offset, foreground and background
// colours); paragraph formatting (alignment, indents, line and paragraph spacing, tab stops); Unicode
// (\uN with \ucN fallbacks); 8-bit text in the document's code page (\ansicpg, \mac, \pc) or the font's
// character set, also multi-byte code pages, through \'hh escapes or raw bytes; hyperlink fields (also
// their \o tool tip); attachment references as RTFD writes them ({\NeXTGraphic name \width \height}); the
// document attributes of the header (view kind, zoom and size, paper size, margins, default tab interval,
// background colour, code page). Unknown destinations are skipped; table cells read as tabs and rows as
// paragraph ends.
//
// Malformed input is read as far as it goes: a truncated file gives the text up to the cut, stray closing
// braces end the document, numbers are clamped, nesting deeper than a fixed limit is skipped. Only data
// that does not begin like RTF at all is refused.
//
// Embedded PNG and JPEG pictures of other writers become attachments named "Picture.png" / "Picture.jpg",
// other picture kinds attachments kept as files; hidden text is dropped, symbol-font bytes and their
// private-use forms map to Unicode, a double-byte character survives a control word between its bytes,
// indents are clamped to 22 inches.
class RtfReader {
public:
    // Answers the attachment stored under a file name, or nothing, in which case the attachment character
    // is left out of the text.
    using AttachmentLoader = std::function<std::optional<TextAttachment>(const QString& fileName)>;

    static bool read(const QByteArray& data, AttributedString* text, QVariantMap* documentAttributes = nullptr,
                     Error* error = nullptr, const AttachmentLoader& attachmentLoader = {});

    // Whether the data begins like RTF ("{\rtf" after optional white space).
    static bool looksLikeRtf(const QByteArray& data);
};

} // namespace platform
