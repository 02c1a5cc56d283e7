#pragma once

#include "platform/ui/control/PopUpButton.h"

#include <QColor>
#include <QStringList>
#include <QVariantList>

// A pop-up of labels with a colour swatch in front of each name. Its users fill the menu, each item
// representing its label (an item without one, such as "None", gets the white-to-grey swatch), and
// may bind "labelNames" and "labelColors" to the names and colours of the labels listed; handing in
// colours brings the menu up to date, neither list is otherwise kept. The menu is brought up to date
// whenever the button is about to be drawn, when a label is renamed and when the library's labels
// change: every item shows its label's swatch and the title shown follows.
class CVLabelsPopupButton : public platform::PopUpButton {
    Q_OBJECT

public:
    explicit CVLabelsPopupButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVLabelsPopupButton() override;

    void setLabelNames(const QStringList& names);
    void setLabelColors(const QVariantList& colors);
    // Each item's image becomes the swatch of its label's colour, its title the label's name.
    void updateMenu();

    void drawRect(const QRectF& dirtyRect) override;

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    bool refreshItems();
};
