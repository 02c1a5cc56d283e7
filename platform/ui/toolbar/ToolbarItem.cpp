/*
 * Holds the state of one toolbar entry and turns it into behaviour: factory-made standard items,
 * validation against the application, and sending the action. Setters for what is drawn emit
 * changed(), which a view listens to in order to refresh its button. Validation feeds
 * setEnabled(), and performAction() refuses to send while the item is disabled. The view and the
 * menu form are owned here but held in QPointers, because a widget parent may destroy them first.
 */
#include "platform/ui/toolbar/ToolbarItem.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/Control.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/toolbar/Toolbar.h"

#include <QWidget>

namespace platform {

ToolbarItem::ToolbarItem(const QString& identifier, QObject* parent) : QObject(parent), m_identifier(identifier) {}

ToolbarItem::~ToolbarItem()
{
    // Both pointers read as null if their object has already been destroyed elsewhere, and
    // deleting null does nothing.
    delete m_view;
    delete m_menuForm;
}

bool ToolbarItem::isStandardIdentifier(const QString& identifier)
{
    return identifier == SpaceItemIdentifier || identifier == FlexibleSpaceItemIdentifier ||
           identifier == SeparatorItemIdentifier || identifier == PrintItemIdentifier ||
           identifier == CustomizeToolbarItemIdentifier || identifier == ShowColorsItemIdentifier ||
           identifier == ShowFontsItemIdentifier;
}

// Returns a new item without a parent, so the caller must take ownership; an identifier outside
// the standard set gives null.
ToolbarItem* ToolbarItem::standardItem(const QString& identifier)
{
    if (!isStandardIdentifier(identifier))
        return nullptr;
    auto* item = new ToolbarItem(identifier);
    if (identifier == SpaceItemIdentifier) {
        // Spaces and the separator get only a palette label, so label() stays empty for them.
        item->setPaletteLabel(localizedString(QStringLiteral("Space")));
    } else if (identifier == FlexibleSpaceItemIdentifier) {
        item->setPaletteLabel(localizedString(QStringLiteral("Flexible Space")));
    } else if (identifier == SeparatorItemIdentifier) {
        item->setPaletteLabel(localizedString(QStringLiteral("Separator")));
    } else if (identifier == PrintItemIdentifier) {
        item->setLabel(localizedString(QStringLiteral("Print")));
        item->setToolTip(localizedString(QStringLiteral("Print")));
        item->setAction(QStringLiteral("printDocument:"));
        item->setImage(Image::imageNamed(QStringLiteral("NSToolbarPrint")));
    } else if (identifier == CustomizeToolbarItemIdentifier) {
        item->setLabel(localizedString(QStringLiteral("Customize")));
        item->setToolTip(localizedString(QStringLiteral("Customize Toolbar")));
        item->setAction(QStringLiteral("runToolbarCustomizationPalette:"));
        item->setImage(Image::imageNamed(QStringLiteral("NSActionTemplate")));
    } else if (identifier == ShowColorsItemIdentifier) {
        item->setLabel(localizedString(QStringLiteral("Colors")));
        item->setAction(QStringLiteral("orderFrontColorPanel:"));
    } else if (identifier == ShowFontsItemIdentifier) {
        item->setLabel(localizedString(QStringLiteral("Fonts")));
        item->setAction(QStringLiteral("orderFrontFontPanel:"));
    }
    return item;
}

void ToolbarItem::setLabel(const QString& label)
{
    m_label = label;
    Q_EMIT changed();
}

void ToolbarItem::setToolTip(const QString& toolTip)
{
    m_toolTip = toolTip;
    Q_EMIT changed();
}

void ToolbarItem::setImage(const Image& image)
{
    m_image = image;
    Q_EMIT changed();
}

void ToolbarItem::setView(QWidget* view)
{
    // Without this check, setting the same view again would delete it and then store the dead
    // pointer.
    if (view == m_view)
        return;
    delete m_view;
    m_view = view;
    Q_EMIT changed();
}

void ToolbarItem::setMinSize(const QSizeF& size)
{
    m_minSize = size;
    Q_EMIT changed();
}

void ToolbarItem::setMaxSize(const QSizeF& size)
{
    m_maxSize = size;
    Q_EMIT changed();
}

void ToolbarItem::setEnabled(bool enabled)
{
    // Stopping here when nothing changes keeps repeated validation from emitting changed() and
    // refreshing buttons each time.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // A view that is not a Control keeps its own enabled state.
    if (auto* control = qobject_cast<Control*>(m_view.data()))
        control->setEnabled(enabled);
    Q_EMIT changed();
}

void ToolbarItem::setMenuFormRepresentation(MenuItem* item)
{
    if (item == m_menuForm)
        return;
    delete m_menuForm;
    m_menuForm = item;
}

void ToolbarItem::validate()
{
    // An item without an action has nothing to ask about, so it keeps the state last set by hand.
    if (m_view || m_action.isEmpty())
        return;
    setEnabled(Application::sharedApplication().validateToolbarItem(this));
}

// Writes the fields directly, so the receiving item emits no changed(). The view and menu form are
// left out because they have a single owner, and the toolbar link is left out too.
void ToolbarItem::copySettingsTo(ToolbarItem* item) const
{
    item->m_label = m_label;
    item->m_paletteLabel = m_paletteLabel;
    item->m_toolTip = m_toolTip;
    item->m_image = m_image;
    item->m_minSize = m_minSize;
    item->m_maxSize = m_maxSize;
    item->m_action = m_action;
    item->m_target = m_target;
    item->m_tag = m_tag;
    item->m_enabled = m_enabled;
    item->m_autovalidates = m_autovalidates;
    item->m_visibilityPriority = m_visibilityPriority;
}

ToolbarItem* ToolbarItem::copy() const
{
    auto* item = new ToolbarItem(m_identifier);
    copySettingsTo(item);
    return item;
}

bool ToolbarItem::performAction()
{
    // False means nothing was sent; otherwise the result is what the application reports for the
    // dispatch.
    if (!m_enabled || m_action.isEmpty())
        return false;
    return Application::sharedApplication().sendAction(m_action, m_target, this);
}

// These getters are defined here because converting a QPointer needs the complete type, which the
// header only forward-declares.
QWidget* ToolbarItem::view() const { return m_view; }

MenuItem* ToolbarItem::menuFormRepresentation() const { return m_menuForm; }

Toolbar* ToolbarItem::toolbar() const { return m_toolbar; }

} // namespace platform
