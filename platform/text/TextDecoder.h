#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Decodes 8-bit and multi-byte text in a named encoding (an IANA or iconv name: "windows-1252",
// "macintosh", "Shift_JIS", "UTF-16LE", ...) through the C library's converters. Bytes that are not valid
// in the encoding become U+FFFD and are counted, so callers can tell a guess that fits from one that does
// not. One decoder keeps its converter open; it is not thread-safe.
class TextDecoder {
public:
    explicit TextDecoder(const QByteArray& encodingName);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    bool isValid() const { return m_handle != nullptr; }
    const QByteArray& encodingName() const { return m_name; }

    // Decodes a complete piece of text (no state carries over to the next call).
    QString decode(const char* data, qsizetype size, qsizetype* invalidBytes = nullptr);
    QString decode(const QByteArray& data, qsizetype* invalidBytes = nullptr)
    {
        return decode(data.constData(), data.size(), invalidBytes);
    }

    // The encoding name for a Windows code page number as RTF states it (\ansicpg, \cpg), or empty.
    static QByteArray nameForCodePage(int codePage);
    // The code page of an RTF font character set (\fcharset), 0 when it names none.
    static int codePageForCharacterSet(int characterSet);

private:
    QByteArray m_name;
    void* m_handle = nullptr;
};

} // namespace platform
