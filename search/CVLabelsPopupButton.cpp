/*
 * Menu items are brought in line with the labels they represent by one routine, refreshItems,
 * reached by two routes. Label and library notifications, and new colours from a binding, go
 * through updateMenu, which also reselects the current item when something changed; painting calls
 * refreshItems directly. What carries over between passes is a property on each item holding the
 * colour its swatch was made for.
 */
#include "search/CVLabelsPopupButton.h"

#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "platform/core/Accessors.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/menu/MenuItem.h"
#include "search/CVColorImageTransformer.h"

CVLabelsPopupButton::CVLabelsPopupButton(const QRectF& frame, QWidget* parent)
    : PopUpButton(frame, false, parent)
{
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, CVLabel::CVLabelNameDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { updateMenu(); });
    center.addObserver(this, CVLabel::CVLabelColorDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { updateMenu(); });
    center.addObserver(this, CVLibrary::CVLibraryLabelsDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { updateMenu(); });
}

CVLabelsPopupButton::~CVLabelsPopupButton()
{
    // The registered handlers capture this pointer, so they must be gone before the button is.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void CVLabelsPopupButton::setLabelNames(const QStringList&)
{
    // The names come with the items' labels; nothing to keep.
}

void CVLabelsPopupButton::setLabelColors(const QVariantList&)
{
    updateMenu();
}

void CVLabelsPopupButton::updateMenu()
{
    if (refreshItems())
        // The cell shows the selected item's title and image.
        if (platform::MenuItem* selected = selectedItem())
            selectItem(selected);
}

// Gives every item its label's swatch and name; answers whether any changed. Each item remembers the
// colour of the swatch it shows, so an unchanged menu is left as it is (drawing it changes nothing).
bool CVLabelsPopupButton::refreshItems()
{
    static const char* const shownColorKey = "CVLabelSwatchColor";
    bool changed = false;
    for (int index = 0; index < numberOfItems(); ++index) {
        platform::MenuItem* item = itemAtIndex(index);
        if (!item || item->isSeparatorItem())
            continue;
        auto* label = dynamic_cast<CVLabel*>(platform::toObject(item->representedObject()));
        // A deleted label counts as none: the item falls back to the swatch for an invalid colour,
        // and its title stays as it was.
        if (label && label->isDeleted())
            label = nullptr;
        const QColor color = label ? label->color() : QColor();
        const QVariant shown = item->property(shownColorKey);
        // Validity is tested apart from the colour, because an unset property also converts to an
        // invalid QColor. On its first pass an item without a label compares equal in colour, and
        // the missing property alone shows that no swatch was made yet.
        if (!shown.isValid() || shown.value<QColor>() != color || item->image().isNull()) {
            item->setImage(CVColorImageTransformer::swatchForColor(color));
            item->setProperty(shownColorKey, QVariant::fromValue(color));
            changed = true;
        }
        if (label && item->title() != label->name()) {
            item->setTitle(label->name());
            changed = true;
        }
    }
    return changed;
}

void CVLabelsPopupButton::drawRect(const QRectF& dirtyRect)
{
    // Reselecting is left to updateMenu; painting just needs the items current before the base
    // class draws.
    refreshItems();
    PopUpButton::drawRect(dirtyRect);
}

const platform::KeyValueAccessors* CVLabelsPopupButton::accessors() const
{
    // Built once and chained to the base class's table. Both getters answer an invalid QVariant
    // because the lists aren't stored.
    static const platform::Accessors<CVLabelsPopupButton> table =
        platform::Accessors<CVLabelsPopupButton>(PopUpButton::accessors())
            .value(QStringLiteral("labelNames"), [](const CVLabelsPopupButton*) { return QVariant(); },
                   [](CVLabelsPopupButton* self, const QVariant& value) { self->setLabelNames(value.toStringList()); })
            .value(QStringLiteral("labelColors"), [](const CVLabelsPopupButton*) { return QVariant(); },
                   [](CVLabelsPopupButton* self, const QVariant& value) { self->setLabelColors(value.toList()); });
    return &table;
}
