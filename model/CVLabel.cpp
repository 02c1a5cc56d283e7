/*
 * Keeps a label's colour in two forms, a QColor held in memory and a keyed archive stored under
 * colorData, and updates both whichever setter is used. Reading prefers the held colour and falls
 * back to decoding the archive. A rename or a change of members goes to CVGroup first, and only
 * then do the affected items refresh their label names, so they see the state after the change.
 */
#include "model/CVLabel.h"

#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "platform/core/Accessors.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"

namespace {

const QString ColorDataKey = QStringLiteral("colorData");
const QString ColorKey = QStringLiteral("color");

// The red of the standard label colours.
QColor labelRedColor()
{
    return QColor::fromRgbF(0.984314f, 0.482353f, 0.45098f);
}

// Null entries are skipped, so callers can pass their argument on unchecked.
void updateLabelNames(const QList<CVItem*>& items)
{
    for (CVItem* item : items)
        if (item)
            item->updateLabelName();
}

} // namespace

CVLabel::CVLabel() = default;
CVLabel::~CVLabel() = default;

void CVLabel::awakeFromInsert()
{
    CVGroup::awakeFromInsert();
    storeGroupType(CVLabelGroupType);
    m_color = labelRedColor();
    // The archive is written together with the held colour, so a new label has both forms from the
    // start.
    setPrimitiveValueForKey(archivedColor(m_color), ColorDataKey);
}

int CVLabel::groupOrder() const
{
    return 600;
}

bool CVLabel::isTagGroup() const
{
    return true;
}

void CVLabel::setName(const QString& name)
{
    if (name == this->name())
        return;
    CVGroup::setName(name);
    updateLabelNames(items());
    platform::NotificationCenter::defaultCenter().postNotificationName(CVLabelNameDidChangeNotification, this);
}

QColor CVLabel::color() const
{
    // An invalid held colour means that none is in memory. The archive is then decoded on each
    // call, as the result is not kept here.
    if (m_color.isValid())
        return m_color;
    return unarchivedColor(colorData());
}

void CVLabel::setColor(const QColor& color)
{
    willChangeValueForKey(ColorKey);
    m_color = color;
    didChangeValueForKey(ColorKey);
    // An invalid colour stores a null value instead of an archive, and color() reads that back as
    // invalid.
    setManagedValueForKey(color.isValid() ? QVariant(archivedColor(color)) : QVariant(), ColorDataKey);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVLabelColorDidChangeNotification, this);
}

QByteArray CVLabel::colorData() const
{
    return managedValueForKey(ColorDataKey).toByteArray();
}

void CVLabel::setColorData(const QByteArray& data)
{
    // Only a null array clears the stored value. An empty, non-null one is stored as it is, and
    // both decode to an invalid colour.
    setManagedValueForKey(data.isNull() ? QVariant() : QVariant(data), ColorDataKey);
    willChangeValueForKey(ColorKey);
    m_color = unarchivedColor(data);
    didChangeValueForKey(ColorKey);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVLabelColorDidChangeNotification, this);
}

int CVLabel::compare(const CVLabel* other) const
{
    // A null other counts as an empty name, so a named label sorts after it and an unnamed one
    // ties with it.
    return QString::compare(name(), other ? other->name() : QString(), Qt::CaseSensitive);
}

QByteArray CVLabel::archivedColor(const QColor& color)
{
    return platform::KeyedArchiver::archivedDataWithRootObject(QVariant(color));
}

QColor CVLabel::unarchivedColor(const QByteArray& data)
{
    if (data.isEmpty())
        return QColor();
    return platform::KeyedUnarchiver::unarchiveObjectWithData(data, platform::KeyedUnarchiver::valueClasses()).value<QColor>();
}

void CVLabel::addItemsObject(CVItem* item)
{
    CVGroup::addItemsObject(item);
    updateLabelNames({item});
}

void CVLabel::removeItemsObject(CVItem* item)
{
    CVGroup::removeItemsObject(item);
    updateLabelNames({item});
}

void CVLabel::addItems(const QList<CVItem*>& items)
{
    CVGroup::addItems(items);
    updateLabelNames(items);
}

void CVLabel::removeItems(const QList<CVItem*>& items)
{
    CVGroup::removeItems(items);
    updateLabelNames(items);
}

const platform::KeyValueAccessors* CVLabel::accessors() const
{
    static const platform::Accessors<CVLabel> table =
        platform::Accessors<CVLabel>(CVGroup::accessors())
            .property(ColorKey, &CVLabel::color, &CVLabel::setColor)
            .property(ColorDataKey, &CVLabel::colorData, &CVLabel::setColorData);
    return &table;
}
