/*
 * Reads a note's archived window, selection and typing state into a CVNoteAttributes value, and
 * writes it back. Decoding treats bad input in two ways: oversized character ranges are trimmed,
 * while unusable rectangles or values of the wrong type fail the archive. The wrapper object
 * exists so the coder has an object to return; noteAttributes() then copies its values onto the
 * program's defaults.
 */
#include "exchange/ZYMNoteAttributes.h"

#include "exchange/ZYMArchiveReader.h"
#include "exchange/ZYMCodingSupport.h"

#include <cmath>
#include <limits>

namespace {

// The finite test is needed besides the bound because NaN compares false with everything and would
// slip past it. Exactly 1.0e7 passes, and so do negative sizes.
bool zymRectIsUsable(const QRectF& rect)
{
    for (double value : {rect.x(), rect.y(), rect.width(), rect.height()}) {
        if (!std::isfinite(value) || std::abs(value) > 1.0e7)
            return false;
    }
    return true;
}

// Keeps location plus length within the int range. The location is cut first, otherwise the
// unsigned subtraction could wrap. With a limit of 2147483647, location 2147483640 and length 100
// become 2147483640 and 7; a location beyond the limit ends with length 0.
platform::Range zymClampedRange(platform::Range range)
{
    constexpr quint64 limit = quint64(std::numeric_limits<int>::max());
    range.location = std::min(range.location, limit);
    range.length = std::min(range.length, limit - range.location);
    return range;
}

} // namespace

// Starting from the defaults matters for fields not assigned below, which keep their default
// value. Those assigned are replaced even when the archive lacked their key.
CVNoteAttributes ZYMNoteAttributes::noteAttributes() const
{
    CVNoteAttributes attributes = CVNoteAttributes::defaultAttributes();
    attributes.fileVersion = values.fileVersion;
    attributes.backgroundColor = values.backgroundColor;
    attributes.rulerVisible = values.rulerVisible;
    attributes.windowFrame = values.windowFrame;
    attributes.visibleRect = values.visibleRect;
    attributes.visibleChars = values.visibleChars;
    attributes.selectedChars = values.selectedChars;
    attributes.typingAttributes = values.typingAttributes;
    return attributes;
}

platform::ArchiveCoding ZYMNoteAttributes::archiveCoding()
{
    return platform::ArchiveCoding{
        ClassName,
        {},
        QMetaType(),
        [](const QVariant& value, platform::Coder& coder) {
            const CVNoteAttributes& values = static_cast<const ZYMNoteAttributes*>(platform::toObject(value))->values;
            coder.encodeInt64(values.fileVersion, QStringLiteral("fileVersion"));
            if (values.backgroundColor.isValid())
                coder.encodeObject(values.backgroundColor, QStringLiteral("backgroundColor"));
            coder.encodeBool(values.rulerVisible, QStringLiteral("rulerVisible"));
            coder.encodeRect(values.windowFrame, QStringLiteral("windowFrame"));
            coder.encodeRect(values.visibleRect, QStringLiteral("visibleRect"));
            coder.encodeRange(values.visibleChars, QStringLiteral("visibleChars"));
            coder.encodeRange(values.selectedChars, QStringLiteral("selectedChars"));
            if (!values.typingAttributes.isEmpty())
                coder.encodeObject(values.typingAttributes, QStringLiteral("typingAttributes"));
        },
        [](platform::Coder& coder) -> QVariant {
            CVNoteAttributes values;
            // Asking for the key first separates a missing version, read as 1000, from a stored 0,
            // which stays 0.
            values.fileVersion = coder.containsValue(QStringLiteral("fileVersion")) ? coder.decodeInt64(QStringLiteral("fileVersion")) : 1000;
            const QVariant background = coder.decodeObject(QStringLiteral("backgroundColor"));
            values.rulerVisible = coder.decodeBool(QStringLiteral("rulerVisible"));
            values.windowFrame = coder.decodeRect(QStringLiteral("windowFrame"));
            values.visibleRect = coder.decodeRect(QStringLiteral("visibleRect"));
            values.visibleChars = zymClampedRange(coder.decodeRange(QStringLiteral("visibleChars")));
            values.selectedChars = zymClampedRange(coder.decodeRange(QStringLiteral("selectedChars")));
            const QVariant typing = coder.decodeObject(QStringLiteral("typingAttributes"));
            if (coder.hasFailed())
                return {};
            // An invalid variant means the key was missing and is accepted. The metatypes are
            // compared exactly so that QVariant's own conversions cannot disguise a wrong type.
            if ((background.isValid() && background.metaType() != QMetaType::fromType<QColor>())
                || (typing.isValid() && typing.metaType() != QMetaType::fromType<QVariantMap>())
                || !zymRectIsUsable(values.windowFrame) || !zymRectIsUsable(values.visibleRect)) {
                ZYMCoding::fail(coder, QStringLiteral("The note attributes hold values no note can use."));
                return {};
            }
            // Without an archived colour, the one a new CVNoteAttributes starts with is left
            // alone.
            if (background.isValid())
                values.backgroundColor = background.value<QColor>();
            values.typingAttributes = typing.toMap();
            auto* attributes = ZYMArchiveReader::make<ZYMNoteAttributes>();
            attributes->values = values;
            return platform::fromObject(attributes);
        }};
}
