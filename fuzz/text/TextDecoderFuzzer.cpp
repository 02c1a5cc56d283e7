// Decodes arbitrary bytes in each code page the readers meet, the composing ones first: no byte may be
// lost at the end of the input, so the text of the bytes followed by a letter that combines with nothing
// is the text of the bytes, then that letter.
//   build-fuzz/fuzz/text/fuzz_text_decoder -max_len=4096 CORPUS
#include "platform/text/TextDecoder.h"
#include "platform/text/TextEncodingDetector.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const encodings[] = {"windows-1255", "windows-1258", "windows-1252", "macintosh",
                                            "Shift_JIS",    "GBK",          "UTF-16LE",     "CP949"};
    const char* encoding = encodings[data[0] % (sizeof encodings / sizeof *encodings)];
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    platform::TextDecoder decoder(encoding);
    if (!decoder.isValid())
        return 0;
    qsizetype invalid = 0;
    const QString text = decoder.decode(bytes, &invalid);
    if (invalid > bytes.size())
        std::abort();
    // A multi-byte or sixteen-bit encoding may take the "!" into an unfinished character of its own.
    const bool singleByte = data[0] % 8 < 4;
    if (singleByte) {
        qsizetype invalidAfter = 0;
        const QString followed = decoder.decode(bytes + '!', &invalidAfter);
        if (followed != text + u'!' || invalidAfter != invalid)
            std::abort();
        if (text.size() > bytes.size())
            std::abort();
    }
    QString used;
    platform::TextEncodingDetector::decode(bytes, &used);
    return 0;
}
