#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSizeF>
#include <QString>

namespace platform {

// A file attached to rich text: the attachment character (U+FFFC) carries one of these. The file name is
// what an RTFD package stores it under; the size, in points, is the displayed size when the text gave one.
struct TextAttachment {
    QString fileName;
    QByteArray contents;
    QSizeF displaySize;

    static constexpr char16_t Character = u'\uFFFC';

    bool isNull() const { return fileName.isEmpty() && contents.isEmpty(); }
    friend bool operator==(const TextAttachment& a, const TextAttachment& b)
    {
        return a.fileName == b.fileName && a.contents == b.contents && a.displaySize == b.displaySize;
    }
};

} // namespace platform

Q_DECLARE_METATYPE(platform::TextAttachment)
