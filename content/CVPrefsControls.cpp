/*
 * Makes preference controls that show a user default through a binding and write it back through
 * one shared action. Each editable control is bound to the key of its setting, with a placeholder
 * or transformer where needed, and has the shared object as its target. When the user changes the
 * control, the action looks up that same binding and hands it the new value, so the key is named
 * only once. The action must therefore ask for the binding under the name the control was bound
 * with.
 */
#include "content/CVPrefsControls.h"

#include "platform/binding/Binding.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/menu/MenuItem.h"

namespace {

platform::UserDefaultsController& prefsDefaultsController()
{
    return platform::UserDefaultsController::sharedUserDefaultsController();
}

// Names the property that carries a field's kind from field() to takeValueFromControl, which has
// only the sender to go by.
const char* const PrefsFieldKindProperty = "CVPrefsFieldKind";

} // namespace

CVPrefsControls& CVPrefsControls::shared()
{
    // Made on first use and never deleted, so the controls that have it as their target cannot
    // outlive it, even while the program exits.
    static CVPrefsControls* controls = new CVPrefsControls;
    return *controls;
}

platform::Button* CVPrefsControls::checkbox(const QString& title, const QString& key, bool absentValue)
{
    auto* box = new platform::Button(QRectF(0, 0, 360, 18));
    box->setButtonType(platform::ButtonCell::ButtonType::Switch);
    box->setTitle(title);
    box->setMinimumHeight(20);
    box->setTarget(&shared());
    box->setAction(QStringLiteral("takeValueFromControl:"));
    // The placeholder stands in while the setting is absent: with absentValue true, the box shows
    // as checked although nothing is stored.
    platform::bind(box, QStringLiteral("state"), &prefsDefaultsController(), platform::UserDefaultsController::keyPathForKey(key),
                   {{platform::BindingOption::NullPlaceholder, absentValue ? 1 : 0}});
    return box;
}

platform::PopUpButton* CVPrefsControls::popUp(const QString& key, const QStringList& titles, int absentValue,
                                              const QString& transformerName)
{
    auto* popUp = new platform::PopUpButton(QRectF(0, 0, 240, 26));
    popUp->setFixedHeight(26);
    popUp->setMinimumWidth(240);
    // The items stand for values and send no action of their own: each can always be chosen.
    popUp->setAutoenablesItems(false);
    // The tag repeats the index, so the number written back from the chosen item's tag is the one
    // the selected-index binding works with: choosing the third title hands over 2.
    for (int index = 0; index < titles.size(); ++index) {
        popUp->addItemWithTitle(titles[index]);
        popUp->itemAtIndex(index)->setTag(index);
    }
    popUp->setTarget(&shared());
    popUp->setAction(QStringLiteral("takeValueFromControl:"));
    QVariantMap options{{platform::BindingOption::NullPlaceholder, absentValue}};
    // A transformer is for settings that are not stored as the plain index.
    if (!transformerName.isEmpty())
        options.insert(platform::BindingOption::ValueTransformerName, transformerName);
    platform::bind(popUp, platform::BindingName::SelectedIndex, &prefsDefaultsController(),
                   platform::UserDefaultsController::keyPathForKey(key), options);
    return popUp;
}

platform::TextField* CVPrefsControls::field(const QString& key, FieldKind kind, const QVariant& absentValue)
{
    auto* text = new platform::TextField(QRectF(0, 0, kind == FieldKind::Text ? 120 : 60, 22));
    text->setFixedSize(kind == FieldKind::Text ? 120 : 60, 22);
    text->setEditable(true);
    // Remembered on the field so that the typed text can later be parsed as the right type.
    text->setProperty(PrefsFieldKindProperty, int(kind));
    text->setTarget(&shared());
    text->setAction(QStringLiteral("takeValueFromControl:"));
    QVariantMap options;
    // An invalid absentValue means no placeholder at all, rather than an empty one.
    if (absentValue.isValid())
        options.insert(platform::BindingOption::NullPlaceholder, absentValue);
    platform::bind(text, platform::BindingName::Value, &prefsDefaultsController(), platform::UserDefaultsController::keyPathForKey(key),
                   options);
    return text;
}

platform::ColorWell* CVPrefsControls::colorWell(const QString& key)
{
    auto* well = new platform::ColorWell(QRectF(0, 0, 52, 26));
    well->setFixedSize(52, 26);
    well->setTarget(&shared());
    well->setAction(QStringLiteral("takeValueFromControl:"));
    // The setting holds the colour as archived data, so the binding needs the transformer to give
    // the well a colour.
    platform::bind(well, QStringLiteral("color"), &prefsDefaultsController(), platform::UserDefaultsController::keyPathForKey(key),
                   {{platform::BindingOption::ValueTransformerName, platform::ValueTransformer::UnarchiveFromDataTransformerName}});
    return well;
}

platform::TextField* CVPrefsControls::hint(const QString& key, const QString& transformerName)
{
    // Built from a label and given no target or action, so it follows the setting but does not
    // write it. The transformer turns the setting's value into the text shown.
    platform::TextField* text = label(QString());
    text->setFont(platform::TextAttributes::systemFont(platform::TextAttributes::smallSystemFontSize()));
    platform::bind(text, platform::BindingName::Value, &prefsDefaultsController(), platform::UserDefaultsController::keyPathForKey(key),
                   {{platform::BindingOption::ValueTransformerName, transformerName}});
    return text;
}

platform::TextField* CVPrefsControls::label(const QString& text)
{
    platform::TextField* field = platform::TextField::labelWithString(text);
    field->setMinimumHeight(17);
    return field;
}

void CVPrefsControls::takeValueFromControl(QObject* sender)
{
    if (auto* popUp = qobject_cast<platform::PopUpButton*>(sender)) {
        // A control without the expected binding is ignored. With no item selected, 0 is handed
        // over.
        if (platform::Binding* binding = platform::bindingForName(popUp, platform::BindingName::SelectedIndex))
            binding->setModelValue(popUp->selectedItem() ? popUp->selectedItem()->tag() : 0);
        return;
    }
    if (auto* box = qobject_cast<platform::Button*>(sender)) {
        if (platform::Binding* binding = platform::bindingForName(box, QStringLiteral("state")))
            binding->setModelValue(box->state() == platform::ButtonCell::OnState);
        return;
    }
    if (auto* well = qobject_cast<platform::ColorWell*>(sender)) {
        if (platform::Binding* binding = platform::bindingForName(well, QStringLiteral("color")))
            binding->setModelValue(well->color());
        return;
    }
    auto* text = qobject_cast<platform::TextField*>(sender);
    platform::Binding* binding = text ? platform::bindingForName(text, platform::BindingName::Value) : nullptr;
    // Also reached for a null sender or some other kind of control, since the cast then leaves no
    // field to look up.
    if (!binding)
        return;
    const auto kind = FieldKind(text->property(PrefsFieldKindProperty).toInt());
    const QString typed = text->stringValue().trimmed();
    bool ok = true;
    QVariant value = typed;
    // Numbers must parse as a whole: " 12 " is trimmed and gives 12, while "12.5" fails in an
    // integer field. Empty text fails for both number kinds but is a valid value for a text field.
    if (kind == FieldKind::Integer)
        value = typed.toLongLong(&ok);
    else if (kind == FieldKind::Number)
        value = typed.toDouble(&ok);
    if (!ok) {
        // Not a number: the field shows the setting as it stands.
        text->setObjectValue(binding->displayValue());
        return;
    }
    // Reached only with text or a parsed number, so a failed entry leaves the setting unchanged.
    binding->setModelValue(value);
}
