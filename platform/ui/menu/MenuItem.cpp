/*
 * Keeps a menu item's properties and mirrors them into the QAction that Qt draws and triggers.
 * Most setters store a value and call updateAction, which rebuilds text, check mark, icon and
 * shortcut from the stored fields; enabling, hiding and the submenu go to the action directly.
 * When Qt triggers the action, chosen first writes a bound value back, then performAction
 * validates the item and sends its action through the application.
 */
#include "platform/ui/menu/MenuItem.h"

#include "platform/core/Accessors.h"
#include "platform/ui/app/Application.h"
#include "platform/binding/Binding.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/view/Event.h"

#include <QAction>
#include <QMenu>

namespace platform {

namespace {

QIcon mixedStateIcon()
{
    // Drawn once and shared by all items: a bar 8 wide and 2 high, centred in a 12 by 12 image.
    static const QIcon icon = [] {
        Image dash = Image::drawn(QSizeF(12, 12), true, [](GraphicsContext& context) {
            context.painter()->fillRect(QRectF(2, 5, 8, 2), Qt::black);
        });
        return dash.icon();
    }();
    return icon;
}

// The Qt key of a function-key character (arrows, Home, End, Page Up and Page Down); 0 for others.
int functionKey(char16_t character)
{
    switch (character) {
    case Event::UpArrowFunctionKey: return Qt::Key_Up;
    case Event::DownArrowFunctionKey: return Qt::Key_Down;
    case Event::LeftArrowFunctionKey: return Qt::Key_Left;
    case Event::RightArrowFunctionKey: return Qt::Key_Right;
    case Event::HomeFunctionKey: return Qt::Key_Home;
    case Event::EndFunctionKey: return Qt::Key_End;
    case Event::PageUpFunctionKey: return Qt::Key_PageUp;
    case Event::PageDownFunctionKey: return Qt::Key_PageDown;
    default: return 0;
    }
}

} // namespace

MenuItem::MenuItem(const QString& title, const QString& action, const QString& keyEquivalent)
    : m_title(title), m_action(action), m_keyEquivalent(keyEquivalent), m_keyModifiers(Event::CommandKeyMask),
      m_qAction(new QAction(this))
{
    connect(m_qAction, &QAction::triggered, this, [this]() { chosen(); });
    updateAction();
}

// The QAction and a submenu are QObject children of the item and are deleted with it.
MenuItem::~MenuItem() = default;

const KeyValueAccessors* MenuItem::accessors() const
{
    // Built at the first call and shared by all items; it starts from Object's own table, so the
    // inherited keys stay reachable.
    static const Accessors<MenuItem> table = Accessors<MenuItem>(Object::accessors())
                                                 .property("title", &MenuItem::title, &MenuItem::setTitle)
                                                 .property("enabled", &MenuItem::isEnabled, &MenuItem::setEnabled)
                                                 .property("hidden", &MenuItem::isHidden, &MenuItem::setHidden)
                                                 .property("state", &MenuItem::state, &MenuItem::setState)
                                                 .property("value", &MenuItem::boundValue, &MenuItem::setBoundValue);
    return &table;
}

void MenuItem::setBoundValue(const QVariant& value)
{
    // The marker test comes first because a marker is no on/off value and must not be read as one.
    setState(isMarker(value) ? MixedState : value.toBool() ? OnState : OffState);
}

void MenuItem::chosen()
{
    if (Binding* binding = bindingForName(this, QStringLiteral("value"))) {
        // Off and mixed both turn on; only an item that is on turns off.
        const bool on = m_state != OnState;
        // The item's state follows only when the model accepted the value, so the check mark does
        // not run ahead of it.
        if (binding->setModelValue(on))
            setState(on ? OnState : OffState);
    }
    performAction();
}

MenuItem* MenuItem::separatorItem()
{
    auto* item = new MenuItem();
    item->m_separator = true;
    item->m_qAction->setSeparator(true);
    // Written to the field directly: it makes isEnabled() answer false and leaves the QAction
    // alone.
    item->m_enabled = false;
    return item;
}

Menu* MenuItem::menu() const { return qobject_cast<Menu*>(parent()); }

void MenuItem::setTitle(const QString& title)
{
    // Setting the same title again returns early, so observers hear only of real changes.
    if (title == m_title)
        return;
    willChangeValueForKey(QStringLiteral("title"));
    m_title = title;
    updateAction();
    didChangeValueForKey(QStringLiteral("title"));
}

void MenuItem::setState(int state)
{
    // Only the sign counts: 5 becomes OnState, -3 MixedState and 0 OffState.
    m_state = state > 0 ? OnState : state < 0 ? MixedState : OffState;
    updateAction();
}

void MenuItem::setIndentationLevel(int level)
{
    // Levels outside 0 to 15 are pulled to the nearest end, so 20 becomes 15.
    m_indentation = std::clamp(level, 0, 15);
    updateAction();
}

void MenuItem::setImage(const Image& image)
{
    m_image = image;
    updateAction();
}

void MenuItem::setKeyEquivalent(const QString& key)
{
    m_keyEquivalent = key;
    updateAction();
}

void MenuItem::setKeyEquivalentModifierMask(quint64 mask)
{
    m_keyModifiers = mask;
    updateAction();
}

void MenuItem::setToolTip(const QString& toolTip)
{
    m_toolTip = toolTip;
    updateAction();
}

void MenuItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // Field and action change together here, but a closing menu re-enables only the action.
    // isEnabled() therefore keeps the last validated answer while the action is available to its
    // shortcut.
    m_qAction->setEnabled(enabled);
}

void MenuItem::setHidden(bool hidden)
{
    m_hidden = hidden;
    m_qAction->setVisible(!hidden);
}

void MenuItem::setSubmenu(Menu* submenu)
{
    if (m_submenu == submenu)
        return;
    // The old submenu is deleted only while this item is still its parent; one since given to
    // another item belongs there.
    if (m_submenu && m_submenu->parent() == this)
        delete m_submenu;
    m_submenu = submenu;
    if (submenu) {
        submenu->setParent(this);
        // An untitled submenu takes the item's title as it is now; later title changes are not
        // passed on.
        if (submenu->title().isEmpty())
            submenu->setTitle(m_title);
    }
    m_qAction->setMenu(submenu ? submenu->qMenu() : nullptr);
}

bool MenuItem::performAction()
{
    if (m_separator || m_action.isEmpty())
        return false;
    Application& application = Application::sharedApplication();
    Menu* owner = menu();
    // Validated again because a shortcut can arrive while the menu is closed, when its actions are
    // all enabled whatever the last validation said. An item outside a menu, or in one that does
    // not autoenable, skips this.
    if (owner && owner->autoenablesItems() && !application.validateMenuItem(this)) {
        application.beep();
        return false;
    }
    return application.sendAction(m_action, m_target, this);
}

void MenuItem::updateAction()
{
    // A separator's action has nothing to mirror, and its separator flag is already set.
    if (m_separator)
        return;
    QString text = m_title;
    // Qt reads a single & as the mark of a mnemonic, so "Cut & Paste" is passed as "Cut && Paste"
    // to show as written.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Indentation shows as leading em spaces, one per level.
    text.prepend(QString(m_indentation, QChar(0x2003)));
    m_qAction->setText(text);
    m_qAction->setToolTip(m_toolTip);
    // Only an item that is on is checkable, so items that are off or mixed carry no empty check
    // box.
    m_qAction->setCheckable(m_state == OnState);
    m_qAction->setChecked(m_state == OnState);
    // The dash takes the place of the item's own image, which stays in m_image and returns once
    // the state is no longer mixed.
    if (m_state == MixedState)
        m_qAction->setIcon(mixedStateIcon());
    else
        m_qAction->setIcon(m_image.isNull() ? QIcon() : (m_image.isTemplate() ? m_image.tinted(Qt::black) : m_image).icon());
    QKeySequence shortcut;
    if (!m_keyEquivalent.isEmpty()) {
        int key = 0;
        // Only the first character of the key equivalent counts.
        const QChar c = m_keyEquivalent.at(0);
        quint64 modifiers = m_keyModifiers;
        // A capital letter implies Shift: "S" with the Command mask gives Ctrl+Shift+S, while "s"
        // gives Ctrl+S.
        if (c.isLetter() && c.isUpper())
            modifiers |= Event::ShiftKeyMask;
        if (c == QChar(0x08) || c == QChar(0x7F))
            key = Qt::Key_Backspace;
        else if (c == QChar(0x1B))
            key = Qt::Key_Escape;
        else if (c == QChar(0x0D))
            key = Qt::Key_Return;
        else if (const int function = functionKey(c.unicode()))
            key = function;
        else
            key = QKeySequence(QString(c.toUpper())).isEmpty() ? 0 : QKeySequence(QString(c.toUpper()))[0].key();
        int qtModifiers = 0;
        // Command maps to Qt::CTRL and Control to Qt::META, matching Qt's convention on macOS,
        // where CTRL is the Command key.
        if (modifiers & Event::CommandKeyMask)
            qtModifiers |= Qt::CTRL;
        if (modifiers & Event::ShiftKeyMask)
            qtModifiers |= Qt::SHIFT;
        if (modifiers & Event::AlternateKeyMask)
            qtModifiers |= Qt::ALT;
        if (modifiers & Event::ControlKeyMask)
            qtModifiers |= Qt::META;
        // A character Qt knows no key for leaves key at 0 and the shortcut empty, rather than one
        // made of modifiers alone.
        if (key)
            shortcut = QKeySequence(key | qtModifiers);
    }
    // Set even when empty, so that clearing the key equivalent also removes the earlier shortcut.
    m_qAction->setShortcut(shortcut);
}

Menu* MenuItem::submenu() const { return m_submenu; }

// The guarded pointer turns null when the submenu is deleted elsewhere, so this then answers
// false.
bool MenuItem::hasSubmenu() const { return !m_submenu.isNull(); }

} // namespace platform
