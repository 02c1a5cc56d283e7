#include "content/CVPlugInPrefsViewController.h"

#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/ValueTransformer.h"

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
    return transformer ? transformer->reverseTransformedValue(color) : QVariant();
}
