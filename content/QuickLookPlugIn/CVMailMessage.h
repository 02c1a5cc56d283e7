#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The parts of a mail message a preview shows: the main headers and the text of the message, read with
// GMime from an RFC 822 file or a mail-program ".emlx" file (a byte count, the message, then a property
// list). Any thread.
struct CVMailMessage {
    QString from;
    QString to;
    QString cc;
    QString subject;
    QString date;
    // The first plain-text part, decoded from its transfer encoding and character set; else the first
    // text part of another kind; empty when the message has none.
    QString text;

    // Messages larger than this are refused rather than read whole.
    static constexpr qint64 MaximumSize = qint64(64) * 1024 * 1024;

    // Nothing when the file cannot be read, is too large or holds no message headers.
    static std::optional<CVMailMessage> messageAtPath(const QString& path);
    static std::optional<CVMailMessage> messageFromData(QByteArray data);
};
