#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QTimer;
class QToolButton;

namespace platform {

class Toolbar;
class ToolbarItem;

// Shows a toolbar along the top of its window: plain items as buttons with image and label (after the
// display and size modes), view items as their views, spaces, separators and groups. While shown it
// validates the items a few times a second, so their enabled state follows the responder chain.
class ToolbarView : public QWidget {
    Q_OBJECT

public:
    explicit ToolbarView(Toolbar* toolbar, QWidget* parent = nullptr);
    ~ToolbarView() override;

    Toolbar* toolbar() const { return m_toolbar; }
    // The button showing a plain item, or null.
    QToolButton* buttonForItem(ToolbarItem* item) const;
    void rebuild();
    // Marks the toolbar's selected item among the selectable ones.
    void showSelection();

    static constexpr int validationIntervalMs = 250;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QWidget* widgetForItem(ToolbarItem* item, bool inGroup);
    void detachViews();

    QPointer<Toolbar> m_toolbar;
    QHBoxLayout* m_layout;
    QTimer* m_validation;
    QList<QPointer<QWidget>> m_itemViews;
    QHash<ToolbarItem*, QToolButton*> m_buttons;
};

} // namespace platform
