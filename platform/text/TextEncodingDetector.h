#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Decodes plain text whose encoding is not known: a byte-order mark decides first (UTF-8, UTF-16 and
// UTF-32 in either order), then a preferred encoding when the caller has one and it fits, then UTF-16
// without a mark when the zero bytes say so, then UTF-8 when the bytes are valid UTF-8, then the
// statistical guess of uchardet, and finally windows-1252 or, when even that does not fit, ISO-8859-1
// (which fits any bytes). Nothing is ever dropped: every byte ends up as a character.
class TextEncodingDetector {
public:
    // The text and, in *encodingUsed, the name of the encoding it was read in.
    static QString decode(const QByteArray& data, QString* encodingUsed = nullptr,
                          const QByteArray& preferredEncoding = {});

    // uchardet's guess alone, or empty when it has none.
    static QByteArray guessEncoding(const QByteArray& data);
};

} // namespace platform
