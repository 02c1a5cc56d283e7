// Feeds arbitrary bytes to the RTF reader, then writes what it read and reads that again: the reader must
// never crash or hang, and its own output must read back to the same text.
//   build-fuzz/fuzz/rtf/fuzz_rtf -max_len=65536 fuzz/rtf/corpus
#include "platform/text/RtfReader.h"
#include "platform/text/RtfWriter.h"
#include "platform/text/RtfdPackage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // Attachments resolve to a fixed file, so the attachment paths are exercised as well.
    const platform::RtfReader::AttachmentLoader loader = [](const QString& name) -> std::optional<platform::TextAttachment> {
        if (!platform::RtfdPackage::isSafeFileName(name))
            return std::nullopt;
        platform::TextAttachment attachment;
        attachment.fileName = name;
        attachment.contents = QByteArrayLiteral("contents");
        return attachment;
    };
    platform::AttributedString text;
    QVariantMap document;
    if (!platform::RtfReader::read(input, &text, &document, nullptr, loader))
        return 0;
    const platform::FileWrapper package = platform::RtfdPackage::fileWrapper(text, document);
    platform::AttributedString again;
    if (!platform::RtfdPackage::read(package, &again))
        std::abort();
    if (again.string() != text.string())
        std::abort();
    return 0;
}
