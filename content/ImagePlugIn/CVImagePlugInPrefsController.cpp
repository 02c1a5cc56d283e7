/*
 * Builds a pane with one checkbox tied to the CVAnimateImagesKey setting. The binding carries the
 * setting to the checkbox, and a click takes the way back through toggleAnimateImages.
 * CVImageEditor observes the same key, so open viewers follow a change.
 */
#include "content/ImagePlugIn/CVImagePlugInPrefsController.h"

#include "content/ImagePlugIn/CVImageEditor.h"
#include "platform/binding/Binding.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"

#include <QVBoxLayout>

CVImagePlugInPrefsController::~CVImagePlugInPrefsController()
{
    // The pointer is null when loadView never ran or the view was deleted first, and then there is
    // nothing to unbind.
    if (m_animateImagesCheckbox)
        platform::unbindAll(m_animateImagesCheckbox);
}

QString CVImagePlugInPrefsController::title() const { return platform::localizedString(QStringLiteral("Images")); }

QWidget* CVImagePlugInPrefsController::loadView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    m_animateImagesCheckbox = new platform::Button(QRectF(0, 0, 260, 20), view);
    m_animateImagesCheckbox->setButtonType(platform::ButtonCell::ButtonType::Switch);
    m_animateImagesCheckbox->setTitle(platform::localizedString(QStringLiteral("Animate images")));
    m_animateImagesCheckbox->setFixedSize(260, 20);
    m_animateImagesCheckbox->setTarget(this);
    // The action is found by name, so this string has to change together with the invokable
    // method.
    m_animateImagesCheckbox->setAction(QStringLiteral("toggleAnimateImages:"));
    column->addWidget(m_animateImagesCheckbox);
    column->addStretch(1);
    platform::bind(m_animateImagesCheckbox, QStringLiteral("state"),
                   &platform::UserDefaultsController::sharedUserDefaultsController(),
                   QStringLiteral("values.%1").arg(CVAnimateImagesKey));
    return view;
}

void CVImagePlugInPrefsController::toggleAnimateImages(QObject*)
{
    // Written through the binding, so the key is named only where the binding is made.
    if (platform::Binding* binding = platform::bindingForName(m_animateImagesCheckbox, QStringLiteral("state")))
        binding->setModelValue(m_animateImagesCheckbox->state() == platform::ButtonCell::OnState);
}

void CVImagePlugInPrefsController::revertToInitialValues()
{
    // Goes to the settings and not to the checkbox, so it works before the view is loaded.
    platform::UserDefaults::standardUserDefaults().setBool(false, CVAnimateImagesKey);
}
