/*
 * Builds the view of a preferences sub-pane on demand and ties an optional zoom popup to one user
 * default. Making the popup remembers the setting's key, fills in the zoom steps and shows the
 * stored factor; choosing a step later writes its factor under the same key. Both paths end in
 * setScaleFactor, which relies on the key and the popup being set before.
 */
#include "content/CVPlugInPrefsViewController.h"

#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/ValueTransformer.h"
#include "content/CVTextZoom.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/menu/MenuItem.h"

#include <cmath>

CVPlugInPrefsViewController::CVPlugInPrefsViewController() = default;

CVPlugInPrefsViewController::~CVPlugInPrefsViewController()
{
    // A view never given to a host is still this sub-pane's.
    if (m_view && !m_view->parent())
        delete m_view;
}

platform::Image CVPlugInPrefsViewController::iconImage() const
{
    return platform::Image::imageNamed(QStringLiteral("MultipleDocumentsIcon"));
}

QWidget* CVPlugInPrefsViewController::view()
{
    // The pointer is guarded, so after a host has destroyed the view the next call builds a new
    // one. loadView must therefore be able to run more than once.
    if (!m_view) {
        m_view = loadView();
        m_view->setObjectName(nibName());
    }
    return m_view;
}

QVariant CVPlugInPrefsViewController::archivedColor(const QVariant& color)
{
    const platform::ValueTransformer* transformer = platform::ValueTransformer::valueTransformerForName(
        platform::ValueTransformer::UnarchiveFromDataTransformerName);
    // Without the transformer the result is an invalid value, not the plain colour.
    return transformer ? transformer->reverseTransformedValue(color) : QVariant();
}

platform::PopUpButton* CVPlugInPrefsViewController::makeZoomPopup(const QString& key)
{
    m_zoomKey = key;
    m_zoomPopup = new platform::PopUpButton(QRectF(0, 0, 100, 26));
    m_zoomPopup->setFixedSize(100, 26);
    m_zoomPopup->removeAllItems();
    for (qsizetype index = 0; index < CVTextZoom::factors().size(); ++index) {
        m_zoomPopup->addItemWithTitle(platform::localizedString(CVTextZoom::labels().value(index)));
        platform::MenuItem* item = m_zoomPopup->itemAtIndex(int(index));
        item->setRepresentedObject(CVTextZoom::factors()[index]);
        item->setTarget(this);
        item->setAction(QStringLiteral("chooseScaleFactor:"));
    }
    m_zoomPopup->selectItemAtIndex(CVTextZoom::DefaultIndex);
    m_zoomPopup->setTarget(this);
    m_zoomPopup->setAction(QStringLiteral("chooseScaleFactor:"));
    const platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const QVariant stored = defaults.objectForKey(key);
    // A missing setting counts as 1.0, and so does a stored zero, negative, infinite or NaN
    // factor. The call below also stores the step it settles on, so making the popup already
    // writes the setting.
    const double factor = stored.isValid() ? defaults.doubleForKey(key) : 1.0;
    setScaleFactor(std::isfinite(factor) && factor > 0 ? factor : 1.0, true);
    return m_zoomPopup;
}

void CVPlugInPrefsViewController::setScaleFactor(double factor, bool adjustPopup)
{
    if (adjustPopup && m_zoomPopup) {
        const QList<double>& factors = CVTextZoom::factors();
        // The last step stands unless an earlier one matches. The 0.99 absorbs rounding from
        // storing a float: 1.1 reads back slightly above 1.1, and an exact test would move on to
        // the next step.
        qsizetype index = factors.size() - 1;
        for (qsizetype step = 0; step < factors.size(); ++step)
            if (factors[step] >= 0.99 * factor) {
                index = step;
                break;
            }
        m_zoomPopup->selectItemAtIndex(int(index));
        factor = factors[index];
    }
    if (!m_zoomKey.isEmpty())
        platform::UserDefaults::standardUserDefaults().setFloat(float(factor), m_zoomKey);
}

void CVPlugInPrefsViewController::chooseScaleFactor(QObject* sender)
{
    // The sender may be a menu item or the popup itself, in which case its selected item counts.
    // The popup already shows the choice, so it is not adjusted.
    auto* item = qobject_cast<platform::MenuItem*>(sender);
    if (!item && m_zoomPopup)
        item = m_zoomPopup->selectedItem();
    if (item && item->representedObject().isValid())
        setScaleFactor(item->representedObject().toDouble(), false);
}
