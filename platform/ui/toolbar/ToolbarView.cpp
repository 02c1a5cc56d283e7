/*
 * Turns a toolbar's item list into a row of widgets and keeps that row current. A change of items
 * or modes throws the row away and builds it again, while a change to a plain item refreshes just
 * its button and a selection change only updates check marks. Item views are borrowed: they are
 * recorded while building and must be detached before their surrounding widgets are deleted. A
 * timer that runs while the view is shown asks the toolbar to validate its items.
 */
#include "platform/ui/toolbar/ToolbarView.h"

#include "platform/core/LocalizedString.h"
#include "platform/data/FontSize.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/toolbar/Toolbar.h"
#include "platform/ui/toolbar/ToolbarItem.h"
#include "platform/ui/toolbar/ToolbarItemGroup.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform {

// The toolbar must not be null here, since its signals are connected at once. Later it may be
// destroyed before this view, which is why other methods test m_toolbar first.
ToolbarView::ToolbarView(Toolbar* toolbar, QWidget* parent)
    : QWidget(parent), m_toolbar(toolbar), m_layout(new QHBoxLayout(this)), m_validation(new QTimer(this))
{
    m_layout->setContentsMargins(8, 4, 8, 4);
    m_layout->setSpacing(8);
    // The timer is only configured here; showEvent() starts it and hideEvent() stops it.
    m_validation->setInterval(validationIntervalMs);
    connect(m_validation, &QTimer::timeout, this, [this]() {
        if (m_toolbar)
            m_toolbar->validateVisibleItems();
    });
    connect(toolbar, &Toolbar::itemsChanged, this, &ToolbarView::rebuild);
    connect(toolbar, &Toolbar::modesChanged, this, &ToolbarView::rebuild);
    connect(toolbar, &Toolbar::selectedItemChanged, this, &ToolbarView::showSelection);
    rebuild();
}

ToolbarView::~ToolbarView() { detachViews(); }

void ToolbarView::detachViews()
{
    // Item views belong to their items, not to this view.
    for (const QPointer<QWidget>& view : m_itemViews)
        if (view) {
            // Clearing the parent also takes a directly placed view out of the layout, so the
            // clean-up in rebuild() no longer finds it there.
            view->hide();
            view->setParent(nullptr);
        }
    m_itemViews.clear();
}

QToolButton* ToolbarView::buttonForItem(ToolbarItem* item) const { return m_buttons.value(item); }

// Builds the widget for one item, trying separator, group, own view and finally button. It reads
// the modes from m_toolbar without a check, so the caller must have made sure the toolbar exists.
// Groups call it again for each subitem with inGroup set.
QWidget* ToolbarView::widgetForItem(ToolbarItem* item, bool inGroup)
{
    const Toolbar::DisplayMode mode = m_toolbar->displayMode();
    const bool small = m_toolbar->sizeMode() == Toolbar::SizeMode::Small;
    const bool showLabel = mode != Toolbar::DisplayMode::IconOnly;
    const QString identifier = item->itemIdentifier();
    if (identifier == ToolbarItem::SeparatorItemIdentifier) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    if (auto* group = qobject_cast<ToolbarItemGroup*>(item)) {
        auto* box = new QWidget(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        // Widgets are created with this view as parent; adding them to the row moves them into the
        // box, so deleting the box removes them as well.
        for (ToolbarItem* subitem : group->subitems())
            row->addWidget(widgetForItem(subitem, true));
        // A size counts as empty when either side is zero or less, so 120 by 0 sets no minimum.
        if (!group->minSize().isEmpty())
            box->setMinimumSize(group->minSize().toSize());
        return box;
    }
    if (QWidget* view = item->view()) {
        // Recording the view lets detachViews() rescue it before the box around it is deleted.
        m_itemViews.append(view);
        view->setParent(nullptr);
        if (!item->minSize().isEmpty())
            view->setMinimumSize(item->minSize().toSize());
        if (!item->maxSize().isEmpty())
            view->setMaximumSize(item->maxSize().toSize());
        view->setToolTip(item->toolTip());
        // No caption is added in icon-only mode, for an empty label or inside a group, so the view
        // goes into the layout without a box.
        if (!showLabel || item->label().isEmpty() || inGroup) {
            view->setParent(this);
            view->show();
            return view;
        }
        auto* box = new QWidget(this);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);
        view->setParent(box);
        // Qt hides a widget when its parent changes, so it has to be shown again explicitly.
        view->show();
        column->addWidget(view, 0, Qt::AlignHCenter);
        auto* label = new QLabel(item->label(), box);
        QFont font = label->font();
        setFontSize(font, small ? 10 : 11);
        label->setFont(font);
        column->addWidget(label, 0, Qt::AlignHCenter);
        return box;
    }
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    const int side = small ? 24 : 32;
    button->setIconSize(QSize(side, side));
    // Captures the display mode by value. That stays correct because a mode change rebuilds the
    // row with new buttons rather than refreshing the old ones.
    const auto refresh = [button, item, mode]() {
        Image image = item->image();
        // Template images are tinted to a dark grey; other images keep their own colours.
        if (image.isTemplate())
            image = image.tinted(Color::calibratedWhite(0.3));
        button->setIcon(image.icon());
        button->setText(item->label());
        button->setToolTip(item->toolTip());
        button->setEnabled(item->isEnabled());
        button->setToolButtonStyle(mode == Toolbar::DisplayMode::IconOnly    ? Qt::ToolButtonIconOnly
                                   : mode == Toolbar::DisplayMode::LabelOnly ? Qt::ToolButtonTextOnly
                                                                             : Qt::ToolButtonTextUnderIcon);
    };
    refresh();
    // With the button as context, the connection ends when rebuild() deletes the button, so
    // refresh never touches a dead one.
    connect(item, &ToolbarItem::changed, button, refresh);
    // A selectable item (a preferences pane) shows whether it is the chosen one; only the toolbar's
    // selection says so, never the click alone, which may be refused.
    if (m_toolbar->isSelectableItemIdentifier(item->itemIdentifier())) {
        button->setCheckable(true);
        button->setChecked(m_toolbar->selectedItemIdentifier() == item->itemIdentifier());
    }
    // Qt toggles a checkable button on click by itself, so showSelection() afterwards restores the
    // real state. The guard is needed because the action may destroy this view, for instance by
    // closing its window.
    connect(button, &QToolButton::clicked, item, [this, item, guard = QPointer<ToolbarView>(this)]() {
        item->performAction();
        if (guard)
            showSelection();
    });
    m_buttons.insert(item, button);
    return button;
}

void ToolbarView::showSelection()
{
    if (!m_toolbar)
        return;
    const QString selected = m_toolbar->selectedItemIdentifier();
    // Compares identifiers, so when the selected one matches no button, all checkable buttons end
    // up unchecked.
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        if (it.value()->isCheckable())
            it.value()->setChecked(it.key()->itemIdentifier() == selected);
}

void ToolbarView::rebuild()
{
    // The order matters: item views are detached first, because deleting a box would otherwise
    // delete the view inside it. The button map is emptied before its buttons are destroyed, so no
    // stale pointer can be looked up.
    detachViews();
    m_buttons.clear();
    while (QLayoutItem* entry = m_layout->takeAt(0)) {
        // Stretches and spacings have no widget, and deleting the null pointer is harmless.
        delete entry->widget();
        delete entry;
    }
    // If the toolbar is gone, the bar simply stays empty.
    if (!m_toolbar)
        return;
    for (ToolbarItem* item : m_toolbar->items()) {
        const QString identifier = item->itemIdentifier();
        if (identifier == ToolbarItem::FlexibleSpaceItemIdentifier)
            m_layout->addStretch(1);
        else if (identifier == ToolbarItem::SpaceItemIdentifier)
            m_layout->addSpacing(m_toolbar->sizeMode() == Toolbar::SizeMode::Small ? 24 : 32);
        else
            m_layout->addWidget(widgetForItem(item, false), item->maxSize().width() > 100 ? 1 : 0);
    }
    m_toolbar->validateVisibleItems();
}

void ToolbarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Color::calibratedWhite(0.91));
    gradient.setColorAt(1, Color::calibratedWhite(0.79));
    painter.fillRect(rect(), gradient);
    // A darker line, one pixel high, closes the bar at the bottom edge.
    painter.fillRect(QRect(0, height() - 1, width(), 1), Color::calibratedWhite(0.55));
}

void ToolbarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Validates at once, so the buttons do not show an outdated state until the first timer tick
    // 250 ms later.
    if (m_toolbar)
        m_toolbar->validateVisibleItems();
    m_validation->start();
}

void ToolbarView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_validation->stop();
}

void ToolbarView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_toolbar)
        return;
    // The display modes and the palette, as the toolbar's own menu offers them.
    QMenu menu;
    const struct {
        const char* title;
        Toolbar::DisplayMode mode;
    } modes[] = {{"Icon and Text", Toolbar::DisplayMode::IconAndLabel},
                 {"Icon Only", Toolbar::DisplayMode::IconOnly},
                 {"Text Only", Toolbar::DisplayMode::LabelOnly}};
    for (const auto& entry : modes) {
        QAction* action = menu.addAction(localizedString(QString::fromLatin1(entry.title)));
        action->setCheckable(true);
        // The default mode ticks "Icon and Text", so one entry is marked even before the user has
        // chosen.
        action->setChecked(m_toolbar->displayMode() == entry.mode ||
                           (m_toolbar->displayMode() == Toolbar::DisplayMode::Default &&
                            entry.mode == Toolbar::DisplayMode::IconAndLabel));
        const Toolbar::DisplayMode mode = entry.mode;
        connect(action, &QAction::triggered, this, [this, mode]() { m_toolbar->setDisplayMode(mode); });
    }
    QAction* small = menu.addAction(localizedString(QStringLiteral("Use Small Size")));
    small->setCheckable(true);
    small->setChecked(m_toolbar->sizeMode() == Toolbar::SizeMode::Small);
    // The action is toggled before triggered is emitted, so checked is already the new state:
    // ticking the entry selects the small size.
    connect(small, &QAction::triggered, this, [this](bool checked) {
        m_toolbar->setSizeMode(checked ? Toolbar::SizeMode::Small : Toolbar::SizeMode::Regular);
    });
    if (m_toolbar->allowsUserCustomization()) {
        menu.addSeparator();
        QAction* customize = menu.addAction(localizedString(QStringLiteral("Customize Toolbar…")));
        connect(customize, &QAction::triggered, this, [this]() { m_toolbar->runCustomizationPalette(nullptr); });
    }
    // exec() blocks until the menu closes, which is why the menu can live on the stack.
    menu.exec(event->globalPos());
}

} // namespace platform
