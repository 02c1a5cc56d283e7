#pragma once

#include "platform/ui/cell/TextFieldCell.h"

// The cell of inspector fields: its text stands one point lower than a plain field's, shown and edited
// alike, so the raised editor sits exactly over the text it replaces.
class PFInspectorTextFieldCell : public platform::TextFieldCell {
public:
    explicit PFInspectorTextFieldCell(const QString& text = QString());
    std::unique_ptr<platform::Cell> copy() const override;

    QRectF drawingRectForBounds(const QRectF& bounds) const override;
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    void editWithFrame(const QRectF& rect, platform::View* controlView, platform::FieldEditor* editor, QObject* delegate,
                       const platform::Event& event) override;
    void selectWithFrame(const QRectF& rect, platform::View* controlView, platform::FieldEditor* editor,
                         QObject* delegate, int selectionStart, int selectionLength) override;

protected:
    PFInspectorTextFieldCell(const PFInspectorTextFieldCell& other) = default;
};
