/*
 * Turns the view state of a note into keyed archive bytes and back. Both directions call
 * registerCoding first, which puts one encoder and decoder pair into the shared registry. The
 * decoder reads the keys, then checks types and limits, and refuses a bad record through the
 * coder's error. fromArchivedData turns a refusal into a log line and no value. Character ranges
 * are the exception: they are cut to fit, not refused.
 */
#include "model/CVNoteAttributes.h"

#include "platform/core/Error.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/Coder.h"
#include "platform/data/KeyedArchiveRegistry.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFont.h"
#include "util/LogLine.h"

#include <QFont>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// The encoder and the decoder share these archive keys. Renaming one makes that value read as
// missing in archives already stored.
const QString FileVersionKey = QStringLiteral("fileVersion");
const QString WindowFrameKey = QStringLiteral("windowFrame");
const QString VisibleRectKey = QStringLiteral("visibleRect");
const QString VisibleCharsKey = QStringLiteral("visibleChars");
const QString SelectedCharsKey = QStringLiteral("selectedChars");
const QString TypingAttributesKey = QStringLiteral("typingAttributes");
const QString BackgroundColorKey = QStringLiteral("backgroundColor");
const QString RulerVisibleKey = QStringLiteral("rulerVisible");
const QString ScaleFactorKey = QStringLiteral("scaleFactor");

// Larger records than this are no view state.
constexpr qsizetype MaximumArchiveSize = 1 << 20;
// Zooms and coordinates beyond these cannot be shown.
constexpr double MaximumScaleFactor = 100.0;
constexpr double MaximumCoordinate = 1.0e7;

// A range of characters within what a text view can hold; one that starts or runs past it (or whose end
// wraps around) is cut there. Such numbers also come back exactly from the archive's text form.
platform::Range clamped(platform::Range range)
{
    // With the limit at 2147483647, a range at 2147483640 of length 100 keeps length 7, and one
    // starting at 3000000000 becomes an empty range at the limit.
    constexpr quint64 limit = quint64(std::numeric_limits<int>::max());
    // The location is cut first, so the unsigned subtraction on the next step cannot wrap below
    // zero.
    range.location = std::min(range.location, limit);
    range.length = std::min(range.length, limit - range.location);
    return range;
}

// Checks size only: negative coordinates and the empty rectangle pass. The finite test is needed
// for NaN, which no comparison with the maximum would catch.
bool isUsable(const QRectF& rect)
{
    for (double value : {rect.x(), rect.y(), rect.width(), rect.height()}) {
        if (!std::isfinite(value) || std::abs(value) > MaximumCoordinate)
            return false;
    }
    return true;
}

// Marks the coder as failed; the decoder must still return an empty variant itself after calling
// this.
void fail(platform::Coder& coder, const QString& reason)
{
    coder.failWithError(platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), platform::KeyedUnarchiver::ReadCorruptError,
                                              QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format."),
                                              reason));
}

// Archives hold fonts as the platform's font class; the text keeps them as plain values.
QVariantMap archivableTypingAttributes(QVariantMap attributes)
{
    // The map is a copy, so the caller's attributes keep their TextFont. A missing font, or one of
    // another type, goes through unchanged.
    const QVariant font = attributes.value(platform::FontAttributeName);
    if (font.metaType() == QMetaType::fromType<platform::TextFont>())
        attributes.insert(platform::FontAttributeName, font.value<platform::TextFont>().toQFont());
    return attributes;
}

QVariantMap typingAttributesFromArchive(QVariantMap attributes)
{
    if (attributes.contains(platform::FontAttributeName)) {
        // A font that cannot be converted costs only its own attribute; the other typing
        // attributes and the rest of the record survive.
        if (std::optional<platform::TextFont> font = platform::TextFont::fromVariant(attributes.value(platform::FontAttributeName))) {
            // A font without a family is shown, and written again, in the default family.
            if (font->family.isEmpty())
                font->family = platform::TextFont::DefaultFamily;
            attributes.insert(platform::FontAttributeName, QVariant::fromValue(*font));
        } else
            attributes.remove(platform::FontAttributeName);
    }
    return attributes;
}

void registerCoding()
{
    static std::once_flag once;
    // Registers once per process, even when several threads archive at the same time. Archiving or
    // unarchiving a record before this has run would find no coding for the class.
    std::call_once(once, [] {
        platform::KeyedArchiveRegistry::shared().registerCoding(platform::ArchiveCoding{
            CVNoteAttributes::ClassName,
            {},
            QMetaType::fromType<CVNoteAttributes>(),
            [](const QVariant& value, platform::Coder& coder) {
                const auto attributes = value.value<CVNoteAttributes>();
                coder.encodeInt64(attributes.fileVersion, FileVersionKey);
                coder.encodeRect(attributes.windowFrame, WindowFrameKey);
                coder.encodeRect(attributes.visibleRect, VisibleRectKey);
                coder.encodeRange(attributes.visibleChars, VisibleCharsKey);
                coder.encodeRange(attributes.selectedChars, SelectedCharsKey);
                // An empty map and an invalid colour are left out of the archive. The decoder
                // turns the missing keys back into an empty map and an invalid colour, not into
                // the white of a new record, so the round trip keeps the value equal.
                if (!attributes.typingAttributes.isEmpty())
                    coder.encodeObject(archivableTypingAttributes(attributes.typingAttributes), TypingAttributesKey);
                if (attributes.backgroundColor.isValid())
                    coder.encodeObject(attributes.backgroundColor, BackgroundColorKey);
                coder.encodeBool(attributes.rulerVisible, RulerVisibleKey);
                coder.encodeDouble(attributes.scaleFactor, ScaleFactorKey);
            },
            [](platform::Coder& coder) -> QVariant {
                // A missing key reads as zero, no, the empty rectangle or range, or nothing.
                CVNoteAttributes attributes;
                // The member defaults do not survive decoding: an archive without this key gives
                // version 0, not 1000.
                attributes.fileVersion = coder.decodeInt64(FileVersionKey);
                attributes.windowFrame = coder.decodeRect(WindowFrameKey);
                attributes.visibleRect = coder.decodeRect(VisibleRectKey);
                attributes.visibleChars = clamped(coder.decodeRange(VisibleCharsKey));
                attributes.selectedChars = clamped(coder.decodeRange(SelectedCharsKey));
                const QVariant typing = coder.decodeObject(TypingAttributesKey);
                const QVariant background = coder.decodeObject(BackgroundColorKey);
                attributes.rulerVisible = coder.decodeBool(RulerVisibleKey);
                attributes.scaleFactor = coder.decodeDouble(ScaleFactorKey);
                // One check covers the reads above. Past it, an invalid variant stands for a
                // missing key, which the type checks below accept.
                if (coder.hasFailed())
                    return {};
                // Without this test toMap would quietly turn a value of the wrong type, such as a
                // string, into an empty map.
                if (typing.isValid() && typing.metaType() != QMetaType::fromType<QVariantMap>()) {
                    fail(coder, QStringLiteral("The typing attributes are no dictionary."));
                    return {};
                }
                if (background.isValid() && background.metaType() != QMetaType::fromType<QColor>()) {
                    fail(coder, QStringLiteral("The background is no colour."));
                    return {};
                }
                // Both ends are allowed: 0, which stands for no zoom set, and 100. NaN needs the
                // finite test because it compares false with either bound.
                if (!std::isfinite(attributes.scaleFactor) || attributes.scaleFactor < 0
                    || attributes.scaleFactor > MaximumScaleFactor) {
                    fail(coder, QStringLiteral("The zoom is out of range."));
                    return {};
                }
                if (!isUsable(attributes.windowFrame) || !isUsable(attributes.visibleRect)) {
                    fail(coder, QStringLiteral("A rectangle is out of range."));
                    return {};
                }
                // Fonts are converted only after the checks have passed; a missing key gives an
                // empty map here.
                attributes.typingAttributes = typingAttributesFromArchive(typing.toMap());
                attributes.backgroundColor = background.value<QColor>();
                return QVariant::fromValue(attributes);
            }});
    });
}

} // namespace

CVNoteAttributes CVNoteAttributes::defaultAttributes()
{
    CVNoteAttributes attributes;
    attributes.scaleFactor = platform::UserDefaults::standardUserDefaults().floatForKey(DefaultNoteScaleFactorKey);
    // Uses the same bounds as the decoder, so a new record is not refused for its zoom when read
    // back. A setting of 250 gives 0 here, whereas in an archive it would reject the record.
    if (!std::isfinite(attributes.scaleFactor) || attributes.scaleFactor < 0 || attributes.scaleFactor > MaximumScaleFactor)
        attributes.scaleFactor = 0;
    return attributes;
}

QByteArray CVNoteAttributes::archivedData() const
{
    registerCoding();
    platform::Error error;
    const QByteArray data = platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(*this), &error);
    // Empty data is the sign of failure. It is logged and still returned, and fromArchivedData
    // takes it as no record.
    if (data.isEmpty())
        util::logLine(QStringLiteral("Unable to archive note attributes: %1").arg(error.description()));
    return data;
}

std::optional<CVNoteAttributes> CVNoteAttributes::fromArchivedData(const QByteArray& data)
{
    // A note without stored view state is an ordinary case, so it gives nothing without a log
    // line.
    if (data.isEmpty())
        return std::nullopt;
    // Tested before unarchiving, so an oversized record is never parsed. Exactly 1048576 bytes
    // still pass.
    if (data.size() > MaximumArchiveSize) {
        util::logLine(QStringLiteral("Note attributes ignored: the archive is too large (%1 bytes)").arg(data.size()));
        return std::nullopt;
    }
    registerCoding();
    QStringList allowed = platform::KeyedUnarchiver::valueClasses();
    // The root object is of this class, so its name must join the value classes or the archive
    // would be refused.
    allowed.append(ClassName);
    platform::Error error;
    const QVariant value = platform::KeyedUnarchiver::unarchiveObjectWithData(data, allowed, &error);
    // One type test catches two cases: unarchiving failed and left no value, or it worked but the
    // root is another allowed class, such as a plain string. In the second case the error may be
    // null, hence the fixed message below.
    if (value.metaType() != QMetaType::fromType<CVNoteAttributes>()) {
        util::logLine(QStringLiteral("Note attributes ignored: %1")
                          .arg(error.isNull() ? QStringLiteral("the archive holds no note attributes.")
                                              : error.localizedFailureReason().isEmpty() ? error.localizedDescription()
                                                                                         : error.localizedFailureReason()));
        return std::nullopt;
    }
    return value.value<CVNoteAttributes>();
}
