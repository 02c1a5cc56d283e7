/*
 * Extends the general cell with a title, alternates for the on or pressed look, and masks that
 * choose between them. Value and state are kept as one, because setObjectValue goes through
 * setState and setState writes both. The inline setters just store what they are given, to be read
 * when the cell is next measured or drawn, so asking for a redraw is left to the caller.
 */
#pragma once

#include "platform/ui/cell/Cell.h"

#include <QColor>

namespace platform {

// The cell of buttons: push buttons, checkboxes and radio buttons, toggles, image and rollover buttons.
// The button type decides how the cell highlights while pressed and how it shows its state; bezels are
// drawn by the Qt style, images and titles by the cell.
class ButtonCell : public Cell {
public:
    // Beyond setting the masks, the type later decides whether a click toggles the state and
    // whether a checkbox or radio indicator replaces the image.
    enum class ButtonType { MomentaryLight = 0, PushOnPushOff = 1, Toggle = 2, Switch = 3, Radio = 4, MomentaryChange = 5, OnOff = 6, MomentaryPushIn = 7 };
    enum class BezelStyle { Rounded = 1, RegularSquare = 2, Disclosure = 5, ShadowlessSquare = 6, Circular = 7, TexturedSquare = 8, HelpButton = 9, SmallSquare = 10, TexturedRounded = 11, RoundRect = 12, Recessed = 13, RoundedDisclosure = 14, Inline = 15 };
    enum class ImagePosition { NoImage = 0, ImageOnly = 1, ImageLeft = 2, ImageRight = 3, ImageBelow = 4, ImageAbove = 5, ImageOverlaps = 6 };
    // Bits that combine in highlightsBy and showsStateBy. ContentsCellMask switches to the
    // alternate image and title. A press sinks the bezel through PushInCellMask or
    // ChangeGrayCellMask, an on state through ChangeGrayCellMask or ChangeBackgroundCellMask.
    enum CellMask : unsigned { NoCellMask = 0, ContentsCellMask = 1, PushInCellMask = 2, ChangeGrayCellMask = 4, ChangeBackgroundCellMask = 8 };

    explicit ButtonCell(const QString& title = QString());
    std::unique_ptr<Cell> copy() const override;

    QString title() const { return m_title; }
    void setTitle(const QString& title) override { m_title = title; }
    QString alternateTitle() const { return m_alternateTitle; }
    void setAlternateTitle(const QString& title) { m_alternateTitle = title; }
    Image alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const Image& image) { m_alternateImage = image; }
    ImagePosition imagePosition() const { return m_imagePosition; }
    void setImagePosition(ImagePosition position) { m_imagePosition = position; }
    void setImage(const Image& image) override;

    ButtonType buttonType() const { return m_buttonType; }
    void setButtonType(ButtonType type);
    BezelStyle bezelStyle() const { return m_bezelStyle; }
    void setBezelStyle(BezelStyle style) { m_bezelStyle = style; }
    unsigned highlightsBy() const { return m_highlightsBy; }
    void setHighlightsBy(unsigned mask) { m_highlightsBy = mask; }
    unsigned showsStateBy() const { return m_showsStateBy; }
    void setShowsStateBy(unsigned mask) { m_showsStateBy = mask; }
    bool imageDimsWhenDisabled() const { return m_imageDimsWhenDisabled; }
    void setImageDimsWhenDisabled(bool flag) { m_imageDimsWhenDisabled = flag; }
    bool showsBorderOnlyWhileMouseInside() const { return m_borderOnlyWhileInside; }
    void setShowsBorderOnlyWhileMouseInside(bool flag) { m_borderOnlyWhileInside = flag; }
    bool isMouseInside() const { return m_mouseInside; }
    // Must be kept current from outside the cell, since the hover border depends on it and the
    // cell's own drawing just reads it.
    void setMouseInside(bool inside) { m_mouseInside = inside; }
    QString keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(const QString& key) { m_keyEquivalent = key; }
    quint64 keyEquivalentModifierMask() const { return m_keyModifiers; }
    void setKeyEquivalentModifierMask(quint64 mask) { m_keyModifiers = mask; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    // Whether a click moves the state on (toggling types).
    bool togglesState() const;

    // A button's value is its state.
    void setObjectValue(const QVariant& value) override;
    void setState(int state) override;

    QSizeF cellSizeForBounds(const QRectF& bounds) const override;
    // Paints the bezel before the interior, so an override that changes this order would cover the
    // image and title.
    void drawWithFrame(const QRectF& cellFrame, View* controlView) override;
    void drawInteriorWithFrame(const QRectF& cellFrame, View* controlView) override;
    virtual void drawBezelWithFrame(const QRectF& frame, View* controlView);
    virtual void drawImage(const Image& image, const QRectF& frame, View* controlView);
    // Draws the title in frame; answers the rectangle it took.
    virtual QRectF drawTitle(const QString& title, const QRectF& frame, View* controlView);

protected:
    // Protected so that copies are made through copy(), which keeps the whole object. A subclass
    // has to override copy() too, or its copies are cut down to a plain ButtonCell.
    ButtonCell(const ButtonCell& other) = default;
    // The image and title the current highlight and state show.
    Image shownImage() const;
    QString shownTitle() const;
    bool isCheckboxType() const { return m_buttonType == ButtonType::Switch || m_buttonType == ButtonType::Radio; }

private:
    QString m_title;
    QString m_alternateTitle;
    Image m_alternateImage;
    ImagePosition m_imagePosition = ImagePosition::NoImage;
    // The type and the two masks below start out as setButtonType(MomentaryPushIn) would leave
    // them. The constructor does not call it, so a change to one of these defaults needs the
    // others changed to match.
    ButtonType m_buttonType = ButtonType::MomentaryPushIn;
    BezelStyle m_bezelStyle = BezelStyle::Rounded;
    unsigned m_highlightsBy = PushInCellMask | ChangeGrayCellMask | ChangeBackgroundCellMask;
    unsigned m_showsStateBy = NoCellMask;
    bool m_imageDimsWhenDisabled = true;
    bool m_borderOnlyWhileInside = false;
    bool m_mouseInside = false;
    QString m_keyEquivalent;
    quint64 m_keyModifiers = 0;
    // Starts invalid, which paints no background.
    QColor m_backgroundColor;
};

} // namespace platform
