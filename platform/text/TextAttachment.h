#pragma once

#include "platform/data/FileWrapper.h"

#include <QByteArray>
#include <QMetaType>
#include <QSizeF>
#include <QString>

namespace platform {

// A file attached to rich text: the attachment character (U+FFFC) carries one of these. The file name is
// what an RTFD package stores it under; the contents are the file's, or, for an attached folder (a
// package), the folder is in `folder` and the contents stay empty. The size, in points, is the displayed
// size when the text gave one.
struct TextAttachment {
    QString fileName;
    QByteArray contents;
    QSizeF displaySize;
    FileWrapper folder;

    static constexpr char16_t Character = u'\uFFFC';

    bool isNull() const { return fileName.isEmpty() && contents.isEmpty() && folder.isNull(); }
    // The attachment as a file wrapper: its folder, or a regular file of its contents.
    FileWrapper fileWrapper() const { return folder.isDirectory() ? folder : FileWrapper::regularFile(contents); }
    friend bool operator==(const TextAttachment& a, const TextAttachment& b)
    {
        return a.fileName == b.fileName && a.contents == b.contents && a.displaySize == b.displaySize
            && ((a.folder.isNull() && b.folder.isNull()) || a.folder.hasSameContents(b.folder));
    }
};

} // namespace platform

Q_DECLARE_METATYPE(platform::TextAttachment)
