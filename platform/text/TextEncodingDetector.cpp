/*
 * Turns bytes of unknown encoding into text by trying candidates in a fixed order and taking the
 * first that fits. A byte-order mark settles the matter at once; after that a candidate is taken
 * only when it decodes without an invalid sequence. The last step, Latin-1, takes whatever bytes
 * come, so decode() has an answer for any input.
 */
#include "platform/text/TextEncodingDetector.h"

#include "platform/text/TextDecoder.h"

#include <QStringDecoder>

#include <uchardet.h>

namespace platform {

namespace {

// Writes *text only on success, so a failed candidate leaves it as it was. An encoding that
// TextDecoder does not know counts as one that does not fit.
bool decodeStrictly(const QByteArray& data, const QByteArray& encoding, QString* text)
{
    TextDecoder decoder(encoding);
    if (!decoder.isValid())
        return false;
    qsizetype invalid = 0;
    QString decoded = decoder.decode(data, &invalid);
    if (invalid > 0)
        return false;
    *text = decoded;
    return true;
}

// Text in UTF-16 without a mark has a zero byte in most of its ASCII characters, all on one side.
QByteArray utf16WithoutMark(const QByteArray& data)
{
    if (data.size() < 4 || data.size() % 2 != 0)
        return {};
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        evenZeros += data[i] == 0;
        oddZeros += data[i + 1] == 0;
    }
    // One side needs zeros in at least 40 percent of the units, the other in fewer than 10
    // percent. "Hi!?" in little-endian order is 8 bytes, so 4 units with 4 odd zeros and no even
    // ones: 40 >= 16 and 0 < 4 give UTF-16LE.
    const qsizetype units = data.size() / 2;
    if (oddZeros * 10 >= units * 4 && evenZeros * 10 < units)
        return "UTF-16LE";
    if (evenZeros * 10 >= units * 4 && oddZeros * 10 < units)
        return "UTF-16BE";
    return {};
}

} // namespace

QByteArray TextEncodingDetector::guessEncoding(const QByteArray& data)
{
    uchardet_t detector = uchardet_new();
    QByteArray result;
    // uchardet answers 0 on success. The name it returns belongs to the detector, so it is copied
    // into result before the detector is deleted.
    if (uchardet_handle_data(detector, data.constData(), size_t(data.size())) == 0) {
        uchardet_data_end(detector);
        result = uchardet_get_charset(detector);
    }
    uchardet_delete(detector);
    return result;
}

QString TextEncodingDetector::decode(const QByteArray& data, QString* encodingUsed, const QByteArray& preferredEncoding)
{
    auto answer = [&](const QString& text, const QByteArray& encoding) {
        if (encodingUsed)
            *encodingUsed = QString::fromLatin1(encoding);
        return text;
    };
    auto startsWith = [&](std::initializer_list<unsigned char> bytes) {
        if (data.size() < qsizetype(bytes.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char byte : bytes) {
            if (static_cast<unsigned char>(data[i++]) != byte)
                return false;
        }
        return true;
    };

    // Marks: UTF-32 before UTF-16, as FF FE 00 00 starts both.
    struct Mark {
        std::initializer_list<unsigned char> bytes;
        const char* encoding;
    };
    const Mark marks[] = {
        {{0xEF, 0xBB, 0xBF}, "UTF-8"},         {{0xFF, 0xFE, 0x00, 0x00}, "UTF-32LE"},
        {{0x00, 0x00, 0xFE, 0xFF}, "UTF-32BE"}, {{0xFF, 0xFE}, "UTF-16LE"},
        {{0xFE, 0xFF}, "UTF-16BE"},
    };
    for (const Mark& mark : marks) {
        if (startsWith(mark.bytes)) {
            TextDecoder decoder(mark.encoding);
            // The mark is cut off so that it does not become a character of the text.
            return answer(decoder.decode(data.mid(qsizetype(mark.bytes.size()))), mark.encoding);
        }
    }

    QString text;
    if (!preferredEncoding.isEmpty() && decodeStrictly(data, preferredEncoding, &text))
        return answer(text, preferredEncoding);

    // Before UTF-8, which zero bytes do not disturb.
    const QByteArray utf16 = utf16WithoutMark(data);
    if (!utf16.isEmpty() && decodeStrictly(data, utf16, &text))
        return answer(text, utf16);

    // Stateless makes a sequence cut off at the end an error. The conversion runs on the
    // assignment to text, so hasError() means something only after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8(data);
    if (!utf8.hasError())
        return answer(text, "UTF-8");

    QByteArray guess = guessEncoding(data);
    // Text that guesses as ISO-8859-1 is read as windows-1252, its superset in everything printable, as
    // browsers do.
    if (guess.compare("ISO-8859-1", Qt::CaseInsensitive) == 0)
        guess = "WINDOWS-1252";
    // Bytes that failed as UTF-8 cannot be pure ASCII, so that guess is passed over.
    if (!guess.isEmpty() && guess != "ASCII" && decodeStrictly(data, guess, &text))
        return answer(text, guess);

    if (decodeStrictly(data, "windows-1252", &text))
        return answer(text, "windows-1252");
    return answer(QString::fromLatin1(data), "ISO-8859-1");
}

} // namespace platform
