/*
 * Offers the default page layout and background colour for PDFs. loadView binds both controls to
 * the defaults keys that CVPDFEditor reads, so stored values show up in the controls. In the other
 * direction each control sends an action to this controller, which finds the control's binding by
 * name and passes the new value through it. The binding names used in the actions must therefore
 * match those in loadView.
 */
#include "content/PDFPlugIn/CVPDFPlugInPrefsController.h"

#include "content/PDFPlugIn/CVPDFEditor.h"
#include "platform/binding/Binding.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/menu/MenuItem.h"

#include <QFormLayout>

CVPDFPlugInPrefsController::~CVPDFPlugInPrefsController()
{
    // Each pointer is null if the view was never loaded or its control is already gone, and the
    // cast keeps it null, so only living controls are unbound.
    for (platform::Object* control : {static_cast<platform::Object*>(m_displayModePopup.data()),
                                      static_cast<platform::Object*>(m_backgroundColorWell.data())})
        if (control)
            platform::unbindAll(control);
}

QString CVPDFPlugInPrefsController::title() const { return platform::localizedString(QStringLiteral("PDFs")); }

QWidget* CVPDFPlugInPrefsController::loadView()
{
    auto* view = new QWidget;
    auto* form = new QFormLayout(view);
    m_displayModePopup = new platform::PopUpButton(QRectF(0, 0, 220, 26), view);
    m_displayModePopup->setFixedSize(220, 26);
    // The layouts are values, not commands: every one can be chosen.
    m_displayModePopup->setAutoenablesItems(false);
    const QStringList titles = {platform::localizedString(QStringLiteral("Single Page")),
                                platform::localizedString(QStringLiteral("Single Page Continuous")),
                                platform::localizedString(QStringLiteral("Two Pages")),
                                platform::localizedString(QStringLiteral("Two Pages Continuous"))};
    // Index and tag must stay equal: the binding selects by index, while chooseDisplayMode stores
    // the tag. "Two Pages" is 2 in both, which is also the number the editor passes to its view as
    // the display mode.
    for (int mode = 0; mode < titles.size(); ++mode) {
        m_displayModePopup->addItemWithTitle(titles[mode]);
        m_displayModePopup->itemAtIndex(mode)->setTag(mode);
    }
    m_displayModePopup->setTarget(this);
    m_displayModePopup->setAction(QStringLiteral("chooseDisplayMode:"));
    m_backgroundColorWell = new platform::ColorWell(QRectF(0, 0, 52, 26), view);
    m_backgroundColorWell->setFixedSize(52, 26);
    m_backgroundColorWell->setTarget(this);
    m_backgroundColorWell->setAction(QStringLiteral("chooseBackgroundColor:"));
    form->addRow(platform::localizedString(QStringLiteral("Default page layout:")), m_displayModePopup);
    form->addRow(platform::localizedString(QStringLiteral("Background colour:")), m_backgroundColorWell);

    platform::UserDefaultsController& defaults = platform::UserDefaultsController::sharedUserDefaultsController();
    platform::bind(m_displayModePopup, QStringLiteral("selectedIndex"), &defaults,
                   QStringLiteral("values.%1").arg(CVDefaultPDFDisplayModeKey));
    // The colour is kept as archived data, so the transformer has to unpack it before the well can
    // show it.
    platform::bind(m_backgroundColorWell, QStringLiteral("color"), &defaults,
                   QStringLiteral("values.%1").arg(CVDefaultPDFBackgroundColorKey),
                   {{platform::BindingOption::ValueTransformerName,
                     platform::ValueTransformer::UnarchiveFromDataTransformerName}});
    return view;
}

// Writes the tag of the chosen entry through the binding, or 0, "Single Page", if nothing is
// selected. Without a binding, nothing is stored.
void CVPDFPlugInPrefsController::chooseDisplayMode(QObject*)
{
    if (platform::Binding* binding = platform::bindingForName(m_displayModePopup, QStringLiteral("selectedIndex")))
        binding->setModelValue(m_displayModePopup->selectedItem() ? m_displayModePopup->selectedItem()->tag() : 0);
}

void CVPDFPlugInPrefsController::chooseBackgroundColor(QObject*)
{
    if (platform::Binding* binding = platform::bindingForName(m_backgroundColorWell, QStringLiteral("color")))
        binding->setModelValue(m_backgroundColorWell->color());
}

// Stores mode 0, "Single Page", and an opaque mid grey, archived because both the well here and
// the editor's background binding unpack data from that key. Items that remember a layout of their
// own keep it, since the editor looks there first.
void CVPDFPlugInPrefsController::revertToInitialValues()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setInteger(0, CVDefaultPDFDisplayModeKey);
    defaults.setObject(archivedColor(platform::Color::calibratedWhite(0.5, 1.0)), CVDefaultPDFBackgroundColorKey);
}
