#pragma once

#include "platform/ui/cell/TextFieldCell.h"

// The row of a tag bundle in the tags list: its name as a section heading, in the small bold system font
// on a 14-point line centred in the row, truncated at the tail.
class CVTagBundleOutlineCell : public platform::TextFieldCell {
public:
    static constexpr double LineHeight = 14;

    CVTagBundleOutlineCell();
    std::unique_ptr<platform::Cell> copy() const override;

    QRectF titleRectForBounds(const QRectF& bounds) const override;
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    void editWithFrame(const QRectF& rect, platform::View* controlView, platform::FieldEditor* editor, QObject* delegate,
                       const platform::Event& event) override;
    void selectWithFrame(const QRectF& rect, platform::View* controlView, platform::FieldEditor* editor, QObject* delegate,
                         int selectionStart, int selectionLength) override;
    // The text colour drawWithFrame chooses: white on a dark or lowered background; otherwise the section
    // colour while the application is active, a grey of 0.37 while it is not.
    QColor headingColor() const;

protected:
    CVTagBundleOutlineCell(const CVTagBundleOutlineCell& other) = default;
};
