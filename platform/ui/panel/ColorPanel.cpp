/*
 * Keeps one shared panel around an embedded colour dialog and passes a colour picked there to the
 * active colour wells, or sends changeColor: when there are none. A pick runs from the dialog's
 * signal through userDidChooseColor, which calls setColor first, so receivers read the new colour
 * from the panel. m_updating tells picks apart from colours set by code.
 */
#include "platform/ui/panel/ColorPanel.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/view/View.h"

#include <QColorDialog>
#include <QVBoxLayout>

namespace platform {

namespace {
// Returns a reference to the pointer, so that the destroyed handler can clear it and the next
// sharedColorPanel() builds a fresh panel.
ColorPanel*& sharedInstance()
{
    static ColorPanel* panel = nullptr;
    return panel;
}
} // namespace

ColorPanel& ColorPanel::sharedColorPanel()
{
    ColorPanel*& panel = sharedInstance();
    if (!panel) {
        panel = new ColorPanel();
        QObject::connect(panel, &QObject::destroyed, []() { sharedInstance() = nullptr; });
    }
    return *panel;
}

bool ColorPanel::sharedColorPanelExists() { return sharedInstance() != nullptr; }

ColorPanel::ColorPanel() : Panel(QRectF(0, 0, 520, 420)), m_dialog(new QColorDialog())
{
    setTitle(localizedString(QStringLiteral("Colors")));
    setHidesOnDeactivate(true);
    m_dialog->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    // A dialog is a top-level window by default; the Widget flag lets it sit inside the layout.
    m_dialog->setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(contentView());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);
    connect(m_dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
        if (!m_updating)
            userDidChooseColor(color);
    });
}

void ColorPanel::setColor(const QColor& color)
{
    m_color = color;
    // setCurrentColor emits currentColorChanged; without the flag the handler would send on a
    // colour nobody picked.
    m_updating = true;
    m_dialog->setCurrentColor(color);
    m_updating = false;
}

void ColorPanel::setShowsAlpha(bool flag)
{
    m_showsAlpha = flag;
    m_dialog->setOption(QColorDialog::ShowAlphaChannel, flag);
}

void ColorPanel::userDidChooseColor(const QColor& color)
{
    setColor(color);
    const QList<ColorWell*> wells = ColorWell::activeWells();
    if (!wells.isEmpty()) {
        for (ColorWell* well : wells)
            well->takeColorFrom(this);
        return;
    }
    Application::sharedApplication().sendAction(QStringLiteral("changeColor:"), nullptr, this);
}

void ColorPanel::orderFront(QObject*) { Presenter::shared().showPanel(*this); }

} // namespace platform
