#pragma once

#include <QFont>
#include <QObject>

namespace platform {

// The shared font manager: the selection's font (set by the text being edited) and the font the user
// chose in the font panel. A choice is sent as "changeFont:" (sender: the manager) to the first
// responder, which asks convertFont for the new font of each piece of its text.
class FontManager : public QObject {
    Q_OBJECT

public:
    static FontManager& sharedFontManager();

    QFont selectedFont() const { return m_selectedFont; }
    bool isMultiple() const { return m_multiple; }
    void setSelectedFont(const QFont& font, bool isMultiple);

    // The font the choice makes of font: the chosen family, size and traits.
    QFont convertFont(const QFont& font) const;
    // The user chose a font in the panel.
    void userDidChooseFont(const QFont& font);

    Q_INVOKABLE void orderFrontFontPanel(QObject* sender);

private:
    FontManager();

    QFont m_selectedFont;
    bool m_multiple = false;
    QFont m_chosen;
    bool m_hasChoice = false;
};

} // namespace platform
