#pragma once

#include "platform/ui/window/FieldEditor.h"
#include "util/ui/PFRaisedTextShadowView.h"

#include <QPointer>

// The field editor of inspector fields: while it edits a field that can be edited, a shadowed white box
// (PFRaisedTextShadowView) lies under the field in the field's superview, so the editor looks raised above
// the inspector. The box goes when the editing ends.
class PFRaisedTextView : public platform::FieldEditor {
    Q_OBJECT

public:
    explicit PFRaisedTextView(QWidget* parent = nullptr);
    ~PFRaisedTextView() override;

    // Held by its superview, not by the editor.
    PFRaisedTextShadowView* shadowView() const { return m_shadowView; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void addShadowView();
    void removeShadowView();

    QPointer<PFRaisedTextShadowView> m_shadowView;
};
