#pragma once

#include "platform/ui/control/TextField.h"

#include <QPointer>

// An inspector field: a label and its value, shown as plain text, that light up together as one grey
// capsule while the pointer is over either of them and the value can be edited. Clicking the label starts
// (or ends) the editing of the value; Return ends it. A field with a target field is a label.
//
// The label's tracking area covers both fields (the value field and their superview report the pointer over
// their part). The window lends them a PFRaisedTextView (the window delegate answers the field-editor
// request), which lays a PFRaisedTextShadowView under the edited field while it is shown;
// PF_NSBezierPathAdditions draws rectangles with a radius per corner.
class PFInspectorTextField : public platform::TextField {
    Q_OBJECT

public:
    explicit PFInspectorTextField(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~PFInspectorTextField() override;

    // Layout outlets, not owned.
    PFInspectorTextField* labelField() const { return m_labelField; }
    void setLabelField(PFInspectorTextField* field) { m_labelField = field; }
    PFInspectorTextField* targetField() const { return m_targetField; }
    void setTargetField(PFInspectorTextField* field) { m_targetField = field; }

    bool isLabel() const { return m_targetField != nullptr; }
    bool shouldRollover() const;
    bool mouseInside() const { return m_mouseInside; }
    void setMouseInside(bool inside);
    // The label's tracking area over the pair (null for value fields and before awakeFromNib).
    platform::TrackingArea* pairTrackingArea() const { return m_pairArea; }

    void awakeFromNib() override;
    void viewDidMoveToWindow() override;
    void updateTrackingAreas() override;
    void mouseEntered(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;
    void mouseDown(const platform::Event& event) override;
    bool becomeFirstResponder() override;
    void resetCursorRects() override;
    void drawRect(const QRectF& dirtyRect) override;

protected:
    const platform::KeyValueAccessors* accessors() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Return ends the editing instead of selecting the text again.
    void returnPressed() override;

private:
    QRectF pairRectInLabel() const;
    void pointerEnteredPair();
    void pointerLeftPair();
    void setPairMouseInside(bool inside);
    void watchPair();
    // Ends the editing of a field the way clicking elsewhere does.
    static void endEditingOf(PFInspectorTextField* field);

    QPointer<PFInspectorTextField> m_labelField;
    QPointer<PFInspectorTextField> m_targetField;
    platform::TrackingArea* m_pairArea = nullptr;
    QList<QPointer<QWidget>> m_watched;
    bool m_mouseInside = false;
    bool m_pointerOverSuperviewPair = false;
    quint64 m_leaveCheck = 0;
};
