/*
 * Builds the table of codings that turn Qt values into keyed-archive fields and back. Each entry
 * pairs a class name and its superclasses with functions that read or write named fields through a
 * Coder, so the two functions of an entry must agree on the field names. Containers, tabs in a
 * paragraph style and children of a file package go back through the Coder as objects of their
 * own. A decoder that rejects its input reports it with failWithError and then returns an invalid
 * QVariant. The list of class names is derived from the same table.
 */
#include "platform/data/ArchiveValueCodings.h"

#include "platform/core/PropertyListValues.h"
#include "platform/data/ArchivedSet.h"
#include "platform/data/Coder.h"
#include "platform/data/FileWrapper.h"
#include "platform/data/FontSize.h"
#include "platform/data/ParagraphStyle.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QUrl>

#include <cmath>


namespace platform {

namespace {

// The one error the decoders here raise: domain, code and message are fixed, and only reason tells
// which check failed.
Error invalid(const QString& reason)
{
    return Error::make(QStringLiteral("NSCocoaErrorDomain"), 4864,
                       QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format."), reason);
}

// Colour components as the platform stores them: numbers separated by spaces, NUL-terminated text.
QByteArray componentText(const QList<double>& components)
{
    // Three components 1, 0.25 and 0 become "1 0.25 0" followed by one NUL byte, which counts in
    // the array's size.
    QByteArray text;
    for (double component : components) {
        if (!text.isEmpty())
            text += ' ';
        // Writes the fewest digits that read back as the same double, so no precision is lost in
        // the text.
        text += QByteArray::number(component, 'g', QLocale::FloatingPointShortest);
    }
    text += '\0';
    return text;
}

// Reverses componentText and also takes text without the final NUL. The result can hold fewer
// numbers than a colour needs, even none, so callers check its size before indexing.
QList<double> componentsOf(const QByteArray& bytes)
{
    QList<double> components;
    const qsizetype end = bytes.indexOf('\0');
    for (const QByteArray& part : bytes.left(end < 0 ? bytes.size() : end).simplified().split(' ')) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        // Parts that are not finite numbers are left out, and the rest are brought into 0 to 1,
        // the range QColor requires of alpha and CMYK channels: 1.2 becomes 1.
        if (ok && std::isfinite(value))
            components.append(std::clamp(value, 0.0, 1.0));
    }
    return components;
}

// A nullptr given for encode becomes an empty std::function, which throws if it is called, so such
// an entry can only decode.
ArchiveCoding coding(const QString& name, const QStringList& superclasses, QMetaType type,
                     std::function<void(const QVariant&, Coder&)> encode, std::function<QVariant(Coder&)> decode)
{
    return ArchiveCoding{name, superclasses, type, std::move(encode), std::move(decode)};
}

void encodeArray(const QVariant& value, Coder& coder)
{
    coder.encodeArrayOfObjects(value.toList(), QStringLiteral("NS.objects"));
}

QVariant decodeArray(Coder& coder)
{
    return coder.decodeArrayOfObjects(QStringLiteral("NS.objects"));
}

// Writes the map as two parallel lists, where the key at index i belongs to the value at index i.
// QVariantMap iterates in key order, so {b: 2, a: 1} gives the keys a, b and the values 1, 2
// whatever the order of insertion.
void encodeDictionary(const QVariant& value, Coder& coder)
{
    const QVariantMap map = value.toMap();
    QVariantList keys;
    QVariantList objects;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        keys.append(it.key());
        objects.append(it.value());
    }
    coder.encodeArrayOfObjects(keys, QStringLiteral("NS.keys"));
    coder.encodeArrayOfObjects(objects, QStringLiteral("NS.objects"));
}

QVariant decodeDictionary(Coder& coder)
{
    const QVariantList keys = coder.decodeArrayOfObjects(QStringLiteral("NS.keys"));
    const QVariantList objects = coder.decodeArrayOfObjects(QStringLiteral("NS.objects"));
    // The loop below indexes both lists with one counter, so unequal lengths must stop here.
    if (keys.size() != objects.size()) {
        coder.failWithError(invalid(QStringLiteral("A dictionary has %1 keys and %2 values.").arg(keys.size()).arg(objects.size())));
        return {};
    }
    QVariantMap map;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // The type is tested before toString(), which would quietly turn a number such as 1 into
        // the key "1".
        if (keys.at(i).typeId() != QMetaType::QString) {
            coder.failWithError(invalid(QStringLiteral("A dictionary key is not a string.")));
            return {};
        }
        // If a key occurs twice, the later value replaces the earlier one.
        map.insert(keys.at(i).toString(), objects.at(i));
    }
    return map;
}

// Accepts two layouts: UTF-8 bytes under NS.bytes, which win when present, or a nested string
// object under NS.string.
QVariant decodeStringObject(Coder& coder)
{
    if (coder.containsValue(QStringLiteral("NS.bytes")))
        return QString::fromUtf8(coder.decodeBytes(QStringLiteral("NS.bytes")));
    const QVariant string = coder.decodeObject(QStringLiteral("NS.string"));
    // An exact type test, because toString() would let a number or a date pass as text.
    if (string.typeId() != QMetaType::QString) {
        coder.failWithError(invalid(QStringLiteral("A string object holds no string.")));
        return {};
    }
    return string;
}

// Follows decodeStringObject, with the nested form under NS.data; the bytes are handed on without
// conversion.
QVariant decodeDataObject(Coder& coder)
{
    if (coder.containsValue(QStringLiteral("NS.bytes")))
        return coder.decodeBytes(QStringLiteral("NS.bytes"));
    const QVariant data = coder.decodeObject(QStringLiteral("NS.data"));
    if (data.typeId() != QMetaType::QByteArray) {
        coder.failWithError(invalid(QStringLiteral("A data object holds no data.")));
        return {};
    }
    return data;
}

void encodeColor(const QVariant& value, Coder& coder)
{
    // Converting first makes a colour held as HSV or CMYK give proper red, green and blue values.
    const QColor color = value.value<QColor>().toRgb();
    QList<double> components{color.redF(), color.greenF(), color.blueF()};
    // Alpha is written only when the colour is not fully opaque; decodeColor takes a missing
    // fourth component as 1.0.
    if (color.alphaF() < 1.0)
        components.append(color.alphaF());
    // Calibrated RGB, the space the program's colours are made in.
    coder.encodeInt32(1, QStringLiteral("NSColorSpace"));
    // Opaque red is stored as "1 0 0" plus the NUL, under the key decodeColor reads for space 1.
    coder.encodeBytes(componentText(components), QStringLiteral("NSRGB"));
}

// The colour space number decides which key holds the components and how many are needed. A case
// that finds too few breaks out of the switch to the shared failure at the end, so each success
// must return from within its case.
QVariant decodeColor(Coder& coder)
{
    const qint32 space = coder.decodeInt32(QStringLiteral("NSColorSpace"));
    switch (space) {
    case 1:
    case 2: {
        // Spaces 1 and 2 are read alike, as red, green, blue and an optional alpha.
        const QList<double> c = componentsOf(coder.decodeBytes(QStringLiteral("NSRGB")));
        if (c.size() < 3)
            break;
        return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c.size() > 3 ? c[3] : 1.0));
    }
    case 3:
    case 4: {
        const QList<double> c = componentsOf(coder.decodeBytes(QStringLiteral("NSWhite")));
        if (c.isEmpty())
            break;
        // One grey level fills all three channels, and a second number is alpha: "0.4 0.8" gives
        // red, green and blue 0.4 with alpha 0.8.
        return QColor::fromRgbF(float(c[0]), float(c[0]), float(c[0]), float(c.size() > 1 ? c[1] : 1.0));
    }
    case 5: {
        const QList<double> c = componentsOf(coder.decodeBytes(QStringLiteral("NSCMYK")));
        // Four inks are required; a fifth number is alpha.
        if (c.size() < 4)
            break;
        return QColor::fromCmykF(float(c[0]), float(c[1]), float(c[2]), float(c[3]), float(c.size() > 4 ? c[4] : 1.0));
    }
    case 6: {
        // A named catalogue colour carries its fallback as an ordinary colour.
        const QVariant fallback = coder.decodeObject(QStringLiteral("NSColor"));
        // The nested object must itself have decoded to a QColor; anything else ends in the
        // failure below.
        if (fallback.metaType() == QMetaType::fromType<QColor>())
            return fallback;
        break;
    }
    case 10: {
        const QList<double> c = componentsOf(coder.decodeBytes(QStringLiteral("NSComponents")));
        // This space does not say which model it uses, so the count decides: three or more numbers
        // are RGB with optional alpha, one or two are grey with optional alpha. The larger count
        // must be tested first, since it also satisfies the second test.
        if (c.size() >= 3)
            return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c.size() > 3 ? c[3] : 1.0));
        if (c.size() >= 1)
            return QColor::fromRgbF(float(c[0]), float(c[0]), float(c[0]), float(c.size() > 1 ? c[1] : 1.0));
        break;
    }
    default:
        break;
    }
    coder.failWithError(invalid(QStringLiteral("A colour in space %1 has no usable components.").arg(space)));
    return {};
}

// Only the family and size are stored, so weight, italics and other attributes of the QFont are
// not kept.
void encodeFont(const QVariant& value, Coder& coder)
{
    const QFont font = value.value<QFont>();
    coder.encodeObject(font.family(), QStringLiteral("NSName"));
    const double size = fontSize(font);
    // A size that is not positive is written as 12, the same fallback decodeFont uses; the two
    // must stay equal for a font to read the same after another round.
    coder.encodeDouble(size > 0 ? size : 12.0, QStringLiteral("NSSize"));
}

QVariant decodeFont(Coder& coder)
{
    const QString name = coder.decodeObject(QStringLiteral("NSName")).toString();
    const double size = coder.decodeDouble(QStringLiteral("NSSize"));
    QFont font(name);
    // The size as the encoder writes it back (to a ten-thousandth); a font without a usable size takes the
    // size the encoder writes for such a font. Either way the font reads the same once written again.
    double kept = std::isfinite(size) ? std::round(size * 10000.0) / 10000.0 : 0.0;
    // With the rounding above, 12.34567 is kept as 12.3457 and 10000 is still accepted. Zero,
    // negative, infinite or NaN sizes, those above 10000, and tiny ones such as 0.00004 that round
    // to zero all become 12.
    if (!(kept > 0 && kept <= 10000))
        kept = 12.0;
    setFontSize(font, kept);
    return font;
}

void encodeTab(const QVariant& value, Coder& coder)
{
    const auto tab = value.value<ParagraphStyle::TabStop>();
    coder.encodeDouble(tab.location, QStringLiteral("NSLocation"));
    // Left is expressed by leaving the key out.
    if (tab.alignment != ParagraphStyle::Left)
        coder.encodeInt32(tab.alignment, QStringLiteral("NSTabAlignment"));
}

QVariant decodeTab(Coder& coder)
{
    // The braces fill TabStop by position, alignment before location, so a change in the order of
    // its members must be matched here.
    return QVariant::fromValue(ParagraphStyle::TabStop{coder.decodeInt32(QStringLiteral("NSTabAlignment")),
                                                       coder.decodeDouble(QStringLiteral("NSLocation"))});
}

// The style's keys; only values that differ from the default style are written, as other writers do.
struct ParagraphField {
    // The archive key, in Latin-1, since both users convert it with fromLatin1.
    const char* key;
    // Pointer to the member the key stands for, which lets one loop read or write any of these
    // fields through style.*field.member.
    double ParagraphStyle::*member;
};
// encodeParagraphStyle and decodeParagraphStyle both walk this table, so a new row is written and
// read without further change. Only double members fit; alignment, writing direction and line
// break mode go through encodeInt32 and are handled separately.
const ParagraphField ParagraphFields[] = {
    {"NSFirstLineHeadIndent", &ParagraphStyle::firstLineHeadIndent},
    {"NSHeadIndent", &ParagraphStyle::headIndent},
    {"NSTailIndent", &ParagraphStyle::tailIndent},
    {"NSLineSpacing", &ParagraphStyle::lineSpacing},
    {"NSParagraphSpacing", &ParagraphStyle::paragraphSpacing},
    {"NSParagraphSpacingBefore", &ParagraphStyle::paragraphSpacingBefore},
    {"NSLineHeightMultiple", &ParagraphStyle::lineHeightMultiple},
    {"NSMinLineHeight", &ParagraphStyle::minimumLineHeight},
    {"NSMaxLineHeight", &ParagraphStyle::maximumLineHeight},
    {"NSDefaultTabInterval", &ParagraphStyle::defaultTabInterval},
};

void encodeParagraphStyle(const QVariant& value, Coder& coder)
{
    const auto style = value.value<ParagraphStyle>();
    // A freshly constructed style is the baseline for each comparison below. Changing a default in
    // ParagraphStyle therefore also changes which fields are written, and what an archive lacking
    // them means.
    const ParagraphStyle defaults;
    if (style.alignment != defaults.alignment)
        coder.encodeInt32(style.alignment, QStringLiteral("NSAlignment"));
    for (const ParagraphField& field : ParagraphFields) {
        if (style.*field.member != defaults.*field.member)
            coder.encodeDouble(style.*field.member, QString::fromLatin1(field.key));
    }
    if (style.baseWritingDirection != defaults.baseWritingDirection)
        coder.encodeInt32(style.baseWritingDirection, QStringLiteral("NSWritingDirection"));
    if (style.lineBreakMode != defaults.lineBreakMode)
        coder.encodeInt32(style.lineBreakMode, QStringLiteral("NSLineBreakMode"));
    // The whole list is compared, so an empty list that differs from the default stops is still
    // written, and reads back as no stops.
    if (style.tabStops != defaults.tabStops) {
        QVariantList tabs;
        // Each tab is wrapped as its own QVariant type so that it matches the NSTextTab coding.
        for (const ParagraphStyle::TabStop& tab : style.tabStops)
            tabs.append(QVariant::fromValue(tab));
        coder.encodeObject(tabs, QStringLiteral("NSTabStops"));
    }
}

QVariant decodeParagraphStyle(Coder& coder)
{
    ParagraphStyle style;
    // Asking for the key first keeps the default style's alignment when the archive does not
    // mention it; writing direction and tab stops are treated the same way.
    if (coder.containsValue(QStringLiteral("NSAlignment")))
        style.alignment = coder.decodeInt32(QStringLiteral("NSAlignment"));
    // These fields are read without asking for the key, so an absent one takes whatever
    // decodeDouble answers and not the value in the default style.
    for (const ParagraphField& field : ParagraphFields)
        style.*field.member = coder.decodeDouble(QString::fromLatin1(field.key));
    if (coder.containsValue(QStringLiteral("NSWritingDirection")))
        style.baseWritingDirection = coder.decodeInt32(QStringLiteral("NSWritingDirection"));
    style.lineBreakMode = coder.decodeInt32(QStringLiteral("NSLineBreakMode"));
    if (coder.containsValue(QStringLiteral("NSTabStops"))) {
        // Archived stops replace the default ones; without clearing they would be added after
        // them.
        style.tabStops.clear();
        for (const QVariant& tab : coder.decodeObject(QStringLiteral("NSTabStops")).toList()) {
            // A list entry that is not a tab stop is passed over and the rest of the style is
            // kept.
            if (tab.metaType() == QMetaType::fromType<ParagraphStyle::TabStop>())
                style.tabStops.append(tab.value<ParagraphStyle::TabStop>());
        }
    }
    return QVariant::fromValue(style);
}

// Stores the kind as a number, then the names and attributes, then the one content field that
// belongs to that kind. The numbers are the enum's own values, so renumbering FileWrapper::Kind
// would change the meaning of existing archives.
void encodeFileWrapper(const QVariant& value, Coder& coder)
{
    const auto wrapper = value.value<FileWrapper>();
    coder.encodeInt32(int(wrapper.kind()), QStringLiteral("NSFileWrapperKind"));
    if (!wrapper.preferredFilename().isEmpty())
        coder.encodeObject(wrapper.preferredFilename(), QStringLiteral("NSPreferredFilename"));
    if (!wrapper.filename().isEmpty())
        coder.encodeObject(wrapper.filename(), QStringLiteral("NSFilename"));
    coder.encodeObject(wrapper.fileAttributes().toMap(), QStringLiteral("NSFileAttributes"));
    switch (wrapper.kind()) {
    case FileWrapper::Kind::RegularFile:
        coder.encodeBytes(wrapper.regularFileContents(), QStringLiteral("NSContents"));
        break;
    case FileWrapper::Kind::SymbolicLink:
        coder.encodeObject(wrapper.symbolicLinkDestination(), QStringLiteral("NSLinkDestination"));
        break;
    case FileWrapper::Kind::Directory: {
        QVariantMap children;
        // Each child is itself a FileWrapper value, so it is written by this same coding and a
        // tree of folders nests as deep as it goes.
        for (auto it = wrapper.fileWrappers().cbegin(); it != wrapper.fileWrappers().cend(); ++it)
            children.insert(it.key(), QVariant::fromValue(it.value()));
        coder.encodeObject(children, QStringLiteral("NSFileWrappers"));
        break;
    }
    case FileWrapper::Kind::None:
        break;
    }
}

// Rebuilds the wrapper from its kind; for a folder the children have already been decoded to
// FileWrapper values when the map is read.
QVariant decodeFileWrapper(Coder& coder)
{
    FileWrapper wrapper;
    switch (coder.decodeInt32(QStringLiteral("NSFileWrapperKind"))) {
    case int(FileWrapper::Kind::RegularFile):
        wrapper = FileWrapper::regularFile(coder.decodeBytes(QStringLiteral("NSContents")));
        break;
    case int(FileWrapper::Kind::SymbolicLink):
        wrapper = FileWrapper::symbolicLink(coder.decodeObject(QStringLiteral("NSLinkDestination")).toString());
        break;
    case int(FileWrapper::Kind::Directory): {
        QMap<QString, FileWrapper> children;
        const QVariantMap archived = coder.decodeObject(QStringLiteral("NSFileWrappers")).toMap();
        for (auto it = archived.cbegin(); it != archived.cend(); ++it) {
            // Checks both the name and the exact type of each child. One bad entry fails the whole
            // folder, so no partly filled package is returned.
            if (!FileWrapper::isValidChildName(it.key()) || it.value().metaType() != QMetaType::fromType<FileWrapper>()) {
                coder.failWithError(invalid(QStringLiteral("A file package holds an invalid entry.")));
                return {};
            }
            children.insert(it.key(), it.value().value<FileWrapper>());
        }
        wrapper = FileWrapper::directory(children);
        break;
    }
    // Kind::None ends here too, along with any number that is not one of the three kinds above.
    default:
        coder.failWithError(invalid(QStringLiteral("A file wrapper of unknown kind.")));
        return {};
    }
    // Names and attributes are set after the switch because each case assigns a whole new wrapper,
    // which would discard anything set earlier.
    wrapper.setPreferredFilename(coder.decodeObject(QStringLiteral("NSPreferredFilename")).toString());
    wrapper.setFilename(coder.decodeObject(QStringLiteral("NSFilename")).toString());
    wrapper.setFileAttributes(FileAttributes::fromMap(coder.decodeObject(QStringLiteral("NSFileAttributes")).toMap()));
    return QVariant::fromValue(wrapper);
}

} // namespace

// Builds a new list on each call. Each Qt type belongs to one entry, which settles the class a
// value is written as: a QVariantMap goes out as NSMutableDictionary and a QVariantList as
// NSArray. The related class names are listed too, so archives using them can be read into the
// same Qt types.
QList<ArchiveCoding> ArchiveValueCodings::all()
{
    // A default-constructed QMetaType is invalid and matches no value's type. Of the entries that
    // carry it, only NSMutableArray and NSDictionary also have an encoder.
    const QMetaType none;
    return {
        coding(QStringLiteral("NSDate"), {}, QMetaType::fromType<QDateTime>(),
               [](const QVariant& value, Coder& coder) {
                   // A date is stored as one double, the seconds from the reference date, with no
                   // time zone beside it.
                   coder.encodeDouble(PropertyListValues::secondsSinceReferenceDate(value.toDateTime()), QStringLiteral("NS.time"));
               },
               [](Coder& coder) -> QVariant {
                   bool ok = false;
                   const QDateTime date = PropertyListValues::dateFromReferenceSeconds(coder.decodeDouble(QStringLiteral("NS.time")), &ok);
                   // The conversion reports through ok whether the number could be made into a
                   // date; the result is used only after this check.
                   if (!ok) {
                       coder.failWithError(invalid(QStringLiteral("A date is out of range.")));
                       return {};
                   }
                   return date;
               }),
        coding(QStringLiteral("NSArray"), {}, QMetaType::fromType<QVariantList>(), encodeArray, decodeArray),
        coding(QStringLiteral("NSMutableArray"), {QStringLiteral("NSArray")}, none, encodeArray, decodeArray),
        coding(QStringLiteral("NSMutableDictionary"), {QStringLiteral("NSDictionary")}, QMetaType::fromType<QVariantMap>(),
               encodeDictionary, decodeDictionary),
        coding(QStringLiteral("NSDictionary"), {}, none, encodeDictionary, decodeDictionary),
        coding(QStringLiteral("NSSet"), {}, QMetaType::fromType<ArchivedSet>(),
               [](const QVariant& value, Coder& coder) {
                   coder.encodeArrayOfObjects(value.value<ArchivedSet>().objects, QStringLiteral("NS.objects"));
               },
               [](Coder& coder) -> QVariant {
                   // The members arrive as a list and are wrapped in ArchivedSet, whose distinct
                   // type keeps a set from being written again as an NSArray.
                   return QVariant::fromValue(ArchivedSet{coder.decodeArrayOfObjects(QStringLiteral("NS.objects"))});
               }),
        coding(QStringLiteral("NSMutableSet"), {QStringLiteral("NSSet")}, none, nullptr,
               [](Coder& coder) -> QVariant {
                   // Gives the same type as NSSet does, so a mutable set that is read and written
                   // again becomes a plain NSSet.
                   return QVariant::fromValue(ArchivedSet{coder.decodeArrayOfObjects(QStringLiteral("NS.objects"))});
               }),
        coding(QStringLiteral("NSURL"), {}, QMetaType::fromType<QUrl>(),
               [](const QVariant& value, Coder& coder) {
                   // The base is written as an empty value because the next field holds the
                   // complete URL.
                   coder.encodeObject(QVariant(), QStringLiteral("NS.base"));
                   // FullyEncoded keeps the percent escapes, so a space is stored as %20.
                   coder.encodeObject(value.toUrl().toString(QUrl::FullyEncoded), QStringLiteral("NS.relative"));
               },
               [](Coder& coder) -> QVariant {
                   const QUrl relative(coder.decodeObject(QStringLiteral("NS.relative")).toString());
                   const QVariant base = coder.decodeObject(QStringLiteral("NS.base"));
                   // An archive may split a URL into a base and a relative part: a base path of
                   // /docs/a with the relative part b resolves to /docs/b. A relative part that
                   // has a scheme of its own is not changed by the base.
                   if (base.metaType() == QMetaType::fromType<QUrl>())
                       return base.toUrl().resolved(relative);
                   // Without a base the text is taken as it stands, which is the case for URLs
                   // written by the encoder above.
                   return relative;
               }),
        coding(QStringLiteral("NSColor"), {}, QMetaType::fromType<QColor>(), encodeColor, decodeColor),
        coding(QStringLiteral("NSFont"), {}, QMetaType::fromType<QFont>(), encodeFont, decodeFont),
        coding(QStringLiteral("NSParagraphStyle"), {}, QMetaType::fromType<ParagraphStyle>(), encodeParagraphStyle,
               decodeParagraphStyle),
        coding(QStringLiteral("NSMutableParagraphStyle"), {QStringLiteral("NSParagraphStyle")}, none, nullptr,
               decodeParagraphStyle),
        coding(QStringLiteral("NSTextTab"), {}, QMetaType::fromType<ParagraphStyle::TabStop>(), encodeTab, decodeTab),
        coding(QStringLiteral("NSFileWrapper"), {}, QMetaType::fromType<FileWrapper>(), encodeFileWrapper, decodeFileWrapper),
        coding(QStringLiteral("NSMutableString"), {QStringLiteral("NSString")}, none, nullptr, decodeStringObject),
        coding(QStringLiteral("NSString"), {}, none, nullptr, decodeStringObject),
        coding(QStringLiteral("NSMutableData"), {QStringLiteral("NSData")}, none, nullptr, decodeDataObject),
        coding(QStringLiteral("NSData"), {}, none, nullptr, decodeDataObject),
    };
}

// Takes the names from all(), so a coding added there is listed here without further work.
QStringList ArchiveValueCodings::classNames()
{
    QStringList names;
    for (const ArchiveCoding& coding : all())
        names.append(coding.className);
    // NSNumber has no entry in the table, so its name has to be added by hand.
    names.append(QStringLiteral("NSNumber"));
    return names;
}

} // namespace platform
