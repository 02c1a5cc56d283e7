/*
 * Holds the selection's font and the user's last pick, and applies that pick to other fonts.
 * userDidChooseFont stores the pick before sending changeFont:, because receivers call back into
 * convertFont.
 */
#include "platform/ui/panel/FontManager.h"

#include "platform/data/FontSize.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/panel/FontPanel.h"

#include <QCoreApplication>

namespace platform {

FontManager& FontManager::sharedFontManager()
{
    static FontManager* manager = new FontManager();
    return *manager;
}

FontManager::FontManager() : QObject(qApp) {}

void FontManager::setSelectedFont(const QFont& font, bool isMultiple)
{
    m_selectedFont = font;
    m_multiple = isMultiple;
    // Asking first keeps a mere selection change from creating the panel; orderFrontFontPanel
    // hands over the stored font later.
    if (FontPanel::sharedFontPanelExists())
        FontPanel::sharedFontPanel().setPanelFont(font, isMultiple);
}

QFont FontManager::convertFont(const QFont& font) const
{
    if (!m_hasChoice)
        return font;
    // Attributes not set here survive: an underlined 12-point font given a 14-point bold pick
    // becomes 14-point bold and stays underlined.
    QFont converted = font;
    converted.setFamily(m_chosen.family());
    setFontSize(converted, fontSize(m_chosen));
    converted.setWeight(m_chosen.weight());
    converted.setItalic(m_chosen.italic());
    return converted;
}

void FontManager::userDidChooseFont(const QFont& font)
{
    m_chosen = font;
    m_hasChoice = true;
    Application::sharedApplication().sendAction(QStringLiteral("changeFont:"), nullptr, this);
}

void FontManager::orderFrontFontPanel(QObject*)
{
    FontPanel& panel = FontPanel::sharedFontPanel();
    panel.setPanelFont(m_selectedFont, m_multiple);
    panel.orderFront(this);
}

} // namespace platform
