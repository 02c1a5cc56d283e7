#include "util/ui/PFRaisedTextView.h"

#include "platform/ui/control/TextField.h"
#include "platform/ui/view/View.h"
#include "util/ui/PFRaisedTextShadowView.h"

using namespace platform;

PFRaisedTextView::PFRaisedTextView(QWidget* parent) : FieldEditor(parent) { setFieldEditor(true); }

PFRaisedTextView::~PFRaisedTextView() { removeShadowView(); }

void PFRaisedTextView::showEvent(QShowEvent* event)
{
    FieldEditor::showEvent(event);
    addShadowView();
}

void PFRaisedTextView::hideEvent(QHideEvent* event)
{
    FieldEditor::hideEvent(event);
    // Hidden is how the kit's editor resigns: the editing has ended.
    removeShadowView();
}

void PFRaisedTextView::addShadowView()
{
    if (m_shadowView)
        return;
    // The editor lies in the field it edits; the box goes under the field, in the field's superview.
    auto* field = qobject_cast<View*>(parentWidget());
    View* superview = field ? field->superview() : nullptr;
    if (!superview)
        return;
    const auto* client = qobject_cast<TextField*>(delegate());
    const bool editable = client ? client->isEditable() : !isReadOnly();
    if (!editable)
        return;
    auto* shadow = new PFRaisedTextShadowView(field->frame().adjusted(-5, -5, 5, 5));
    shadow->setAutoresizingMask(field->autoresizingMask());
    superview->addSubview(shadow, View::Ordering::Below, field);
    m_shadowView = shadow;
}

void PFRaisedTextView::removeShadowView()
{
    if (!m_shadowView)
        return;
    PFRaisedTextShadowView* shadow = m_shadowView;
    m_shadowView = nullptr;
    shadow->removeFromSuperview();
    shadow->deleteLater();
}
