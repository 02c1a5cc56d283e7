/*
 * Wraps an embedded font dialog in one shared panel and converts between the dialog's point sizes
 * and the kit's font sizes. setPanelFont loads a font from code; a pick in the dialog is stored in
 * m_font and then handed to the font manager. m_updating keeps the first path from setting off the
 * second.
 */
#include "platform/ui/panel/FontPanel.h"

#include "platform/core/LocalizedString.h"
#include "platform/data/FontSize.h"
#include "platform/ui/panel/FontManager.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/view/View.h"

#include <QFontDialog>
#include <QVBoxLayout>

namespace platform {

namespace {
// Returned by reference so that deleting the panel resets the pointer, after which
// sharedFontPanelExists() is false.
FontPanel*& sharedInstance()
{
    static FontPanel* panel = nullptr;
    return panel;
}
} // namespace

FontPanel& FontPanel::sharedFontPanel()
{
    FontPanel*& panel = sharedInstance();
    if (!panel) {
        panel = new FontPanel();
        QObject::connect(panel, &QObject::destroyed, []() { sharedInstance() = nullptr; });
    }
    return *panel;
}

bool FontPanel::sharedFontPanelExists() { return sharedInstance() != nullptr; }

FontPanel::FontPanel() : Panel(QRectF(0, 0, 480, 360)), m_dialog(new QFontDialog())
{
    setTitle(localizedString(QStringLiteral("Fonts")));
    setHidesOnDeactivate(true);
    m_dialog->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    m_dialog->setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(contentView());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);
    // The dialog lists and takes sizes in its own points; the panel shows the kit's sizes there, so the
    // number the user picks is the font's size.
    connect(m_dialog, &QFontDialog::currentFontChanged, this, [this](const QFont& picked) {
        if (m_updating)
            return;
        QFont font = picked;
        // pointSizeF() is -1 for a font sized in pixels, so fontSize() supplies the size then.
        setFontSize(font, picked.pointSizeF() > 0 ? picked.pointSizeF() : fontSize(picked));
        m_font = font;
        FontManager::sharedFontManager().userDidChooseFont(font);
    });
}

void FontPanel::setPanelFont(const QFont& font, bool)
{
    m_font = font;
    m_updating = true;
    QFont shown = font;
    // Only the copy for the dialog is resized; m_font keeps the font as given. Sizes of zero or
    // less are skipped, since Qt rejects them.
    if (const double size = fontSize(font); size > 0)
        shown.setPointSizeF(size);
    m_dialog->setCurrentFont(shown);
    m_updating = false;
}

void FontPanel::orderFront(QObject*) { Presenter::shared().showPanel(*this); }

} // namespace platform
