/*
 * Converts categories between objects and their keyed archive form, and prints them as text.
 * Decoding reads both values, checks them and makes the object last, so a refused category leaves
 * no object with the reader. The managed object ID has no key in either direction and stays
 * default-constructed after a read.
 */
#include "exchange/ZYMCategory.h"

#include "exchange/ZYMArchiveReader.h"
#include "exchange/ZYMCodingSupport.h"
#include "platform/core/Format.h"

QString ZYMCategory::description() const
{
    return platform::formatString(QStringLiteral("%@ name = \"%@\", color = %@"), platform::Object::description(), m_name,
                                  m_color.isValid() ? m_color.name(QColor::HexArgb) : QStringLiteral("(null)"));
}

platform::ArchiveCoding ZYMCategory::archiveCoding()
{
    return platform::ArchiveCoding{
        ClassName,
        {},
        QMetaType(),
        [](const QVariant& value, platform::Coder& coder) {
            const auto* category = static_cast<const ZYMCategory*>(platform::toObject(value));
            ZYMCoding::encodeString(coder, category->name(), QStringLiteral("name"));
            // An invalid colour gets no key; reading a missing key back yields an invalid QColor
            // again.
            if (category->color().isValid())
                coder.encodeObject(category->color(), QStringLiteral("color"));
        },
        [](platform::Coder& coder) -> QVariant {
            const QString name = ZYMCoding::decodeString(coder, QStringLiteral("name"));
            const QVariant color = coder.decodeObject(QStringLiteral("color"));
            if (coder.hasFailed())
                return {};
            // The exact type is tested because QVariant can convert a string to a QColor, which
            // would let a non-colour value through.
            if (color.isValid() && color.metaType() != QMetaType::fromType<QColor>()) {
                ZYMCoding::fail(coder, QStringLiteral("The colour of a category is no colour."));
                return {};
            }
            auto* category = ZYMArchiveReader::make<ZYMCategory>();
            category->setName(name);
            category->setColor(color.value<QColor>());
            return platform::fromObject(category);
        }};
}
