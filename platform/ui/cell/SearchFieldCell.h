#pragma once

#include "platform/ui/cell/TextFieldCell.h"

namespace platform {

// A rounded text field cell with a magnifier at its left end.
class SearchFieldCell : public TextFieldCell {
public:
    explicit SearchFieldCell(const QString& text = QString());
    std::unique_ptr<Cell> copy() const override;

    // Send the search only when the user presses Return (with the whole string), not while typing.
    bool sendsWholeSearchString() const { return m_sendsWholeSearchString; }
    void setSendsWholeSearchString(bool flag) { m_sendsWholeSearchString = flag; }
    // While typing, send at each change rather than after a short pause.
    bool sendsSearchStringImmediately() const { return m_sendsImmediately; }
    void setSendsSearchStringImmediately(bool flag) { m_sendsImmediately = flag; }

    // A short note at the field's right end, in red, beside the text (why the search text is not
    // searched); the text keeps the rest of the field. Empty for none.
    const QString& message() const { return m_message; }
    void setMessage(const QString& message) { m_message = message; }
    QRectF messageRectForBounds(const QRectF& bounds) const;

    QRectF searchButtonRectForBounds(const QRectF& bounds) const;
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    QSizeF cellSizeForBounds(const QRectF& bounds) const override;
    void drawInteriorWithFrame(const QRectF& cellFrame, View* controlView) override;

protected:
    SearchFieldCell(const SearchFieldCell& other) = default;

private:
    bool m_sendsWholeSearchString = false;
    bool m_sendsImmediately = false;
    QString m_message;
};

} // namespace platform
