#pragma once

#include <QString>
#include <QUrl>

namespace platform {

// What a server answered for one resource: its address after redirects, MIME type, length as announced
// (-1 when unknown), HTTP status (0 for other schemes), text encoding and the file name it suggests.
struct WebURLResponse {
    QUrl url;
    QString mimeType;
    qint64 expectedContentLength = -1;
    int statusCode = 0;
    QString textEncodingName;
    QString suggestedFilename;

    bool operator==(const WebURLResponse&) const = default;
};

} // namespace platform
