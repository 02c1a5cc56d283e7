/*
 * Converts encoded bytes to QString through iconv and maps numeric code pages and character sets
 * to encoding names. A character set number leads to a code page, that to a name, and the name to
 * a decoder; a number with no mapping ends as an empty name and a decoder without a converter.
 * Each decoder keeps one iconv handle whose state decode changes, so two threads must not decode
 * with the same object at once.
 */
#include "platform/text/TextDecoder.h"

#include <QtEndian>

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace platform {

namespace {
// The byte order is spelled out so that the output can be read directly as char16_t and iconv adds
// no byte-order mark.
constexpr const char* hostUtf16 = (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) ? "UTF-16LE" : "UTF-16BE";
}

TextDecoder::TextDecoder(const QByteArray& encodingName)
    : m_name(encodingName)
{
    if (encodingName.isEmpty())
        return;
    iconv_t handle = iconv_open(hostUtf16, encodingName.constData());
    // iconv_open reports failure as -1, not null; storing only good handles lets the other methods
    // use a plain null test.
    if (handle != reinterpret_cast<iconv_t>(-1))
        m_handle = handle;
}

TextDecoder::~TextDecoder()
{
    if (m_handle)
        iconv_close(static_cast<iconv_t>(m_handle));
}

QString TextDecoder::decode(const char* data, qsizetype size, qsizetype* invalidBytes)
{
    qsizetype invalid = 0;
    QString result;
    // Without a converter every byte counts as invalid: 5 bytes give 5 replacement characters.
    if (!m_handle || size <= 0) {
        if (invalidBytes)
            *invalidBytes = m_handle ? 0 : size;
        return m_handle ? QString() : QString(size, QChar::ReplacementCharacter);
    }
    iconv_t handle = static_cast<iconv_t>(m_handle);
    // Clears any shift state an earlier call left in the handle.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    // Sized in UTF-16 units, so 10 bytes of input get room for 36; output that still does not fit
    // is handled by the loop.
    std::vector<char16_t> buffer(size_t(size) * 2 + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = size_t(size);
    // Converters that compose (windows-1255, windows-1258) hold a letter back until they see whether a
    // combining mark follows; flushing writes out what is held, at the end of the input and before a reset.
    const auto flushHeld = [&] {
        char* out = reinterpret_cast<char*>(buffer.data());
        size_t outLeft = buffer.size() * sizeof(char16_t);
        iconv(handle, nullptr, nullptr, &out, &outLeft);
        const qsizetype produced = qsizetype((buffer.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t));
        result.append(reinterpret_cast<const QChar*>(buffer.data()), produced);
    };
    while (inLeft > 0) {
        char* out = reinterpret_cast<char*>(buffer.data());
        size_t outLeft = buffer.size() * sizeof(char16_t);
        const size_t rc = iconv(handle, &in, &inLeft, &out, &outLeft);
        // outLeft counts bytes, so the used part is halved to get UTF-16 units. Text converted
        // before an error is kept this way too.
        const qsizetype produced = qsizetype((buffer.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t));
        result.append(reinterpret_cast<const QChar*>(buffer.data()), produced);
        if (rc != size_t(-1))
            break;
        // The output so far is already appended, so the next round reuses the buffer from its
        // start, with in where iconv stopped.
        if (errno == E2BIG)
            continue;
        // An invalid or incomplete sequence: one replacement character for the byte, then go on.
        flushHeld();
        result.append(QChar::ReplacementCharacter);
        ++invalid;
        // Skipping a single byte lets decoding resume at the next one: in UTF-8, "A", 0xFF, "B"
        // gives "A", U+FFFD, "B" and a count of 1.
        ++in;
        --inLeft;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    flushHeld();
    if (invalidBytes)
        *invalidBytes = invalid;
    return result;
}

// An unlisted code page gives an empty name, for which the constructor opens no converter.
QByteArray TextDecoder::nameForCodePage(int codePage)
{
    switch (codePage) {
    case 437: return "CP437";
    case 708: return "ISO-8859-6";
    case 737: return "CP737";
    case 775: return "CP775";
    case 850: return "CP850";
    case 852: return "CP852";
    case 855: return "CP855";
    case 857: return "CP857";
    case 860: return "CP860";
    case 861: return "CP861";
    case 862: return "CP862";
    case 863: return "CP863";
    case 864: return "CP864";
    case 865: return "CP865";
    case 866: return "CP866";
    case 869: return "CP869";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "GBK";
    case 949: return "CP949";
    case 950: return "BIG5";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1252: return "windows-1252";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    case 10006: return "MAC-GREEK";
    case 10007: return "MAC-CYRILLIC";
    case 10029: return "MAC-CENTRALEUROPE";
    case 10079: return "MAC-IS";
    case 10081: return "MAC-TURKISH";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28595: return "ISO-8859-5";
    case 28597: return "ISO-8859-7";
    case 28605: return "ISO-8859-15";
    case 65001: return "UTF-8";
    default: return {};
    }
}

// Takes character set numbers as RTF font tables use them: 128 gives 932, which nameForCodePage
// turns into "CP932". The answer 0 means no mapping.
int TextDecoder::codePageForCharacterSet(int characterSet)
{
    switch (characterSet) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    default: return 0;
    }
}

} // namespace platform
