/*
 * Builds the browse view on demand and puts the pane for the selected index into its box. A choice
 * in the switcher reaches setSelectedView through the binding of "selectedIndex" to
 * "selectedView", and code may call it directly; the change notification carries the index back to
 * the switcher. The show methods then swap the pane and move the focus. The preview methods work
 * on a presenter supplied from outside and do not depend on which pane is shown.
 */
#include "shelf/CVShelfBrowseController.h"

#include "platform/binding/KeyValueBinding.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/view/View.h"
#include "shelf/CVHUDSegmentedControl.h"
#include "shelf/CVShelfLibraryController.h"
#include "shelf/CVShelfNoteController.h"
#include "shelf/CVShelfPaneHost.h"
#include "shelf/CVShelfQuickLookPresenter.h"

#include <QTextEdit>

using namespace platform;

namespace {

constexpr double shelfSwitcherHeight = 20;
constexpr double shelfSwitcherMargin = 6;

// The browse view: the switcher along the top, the box filling the rest; the box keeps its one pane
// filling it.
class ShelfBrowseView : public View {
public:
    explicit ShelfBrowseView(const QRectF& frame) : View(frame) {}
    // Both stay null until buildView assigns them and become null again if the widget is deleted,
    // so resizeEvent tests them.
    QPointer<QWidget> switcher;
    QPointer<QWidget> box;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        const int margin = int(shelfSwitcherMargin);
        // The box starts at 6 + 20 + 6 = 32. In a 240 by 400 view the switcher is 228 wide and the
        // box 368 high.
        const int top = margin + int(shelfSwitcherHeight) + margin;
        if (switcher)
            switcher->setGeometry(margin, margin, std::max(0, width() - 2 * margin), int(shelfSwitcherHeight));
        if (box)
            box->setGeometry(0, top, width(), std::max(0, height() - top));
    }
};

class ShelfContentBox : public View {
public:
    explicit ShelfContentBox(const QRectF& frame) : View(frame) {}
    QPointer<QWidget> content;

    void setContent(QWidget* widget)
    {
        if (content == widget)
            return;
        // The pane that leaves stays with its controller.
        if (content)
            content->hide();
        content = widget;
        if (widget) {
            widget->setParent(this);
            widget->setGeometry(rect());
            // Qt hides a widget when its parent changes, so it has to be shown explicitly.
            widget->show();
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        if (content)
            content->setGeometry(rect());
    }
};

} // namespace

CVShelfBrowseController::CVShelfBrowseController(QObject* parent)
    : QObject(parent)
    , m_libraryController(std::make_unique<CVShelfLibraryController>())
    , m_noteController(std::make_unique<CVShelfNoteController>())
{
    m_libraryController->setBrowseController(this);
    m_noteController->setBrowseController(this);
}

CVShelfBrowseController::~CVShelfBrowseController()
{
    // The binding joins the switcher to this controller, so it is undone while both still exist.
    if (m_switcher)
        unbindAll(m_switcher);
    unbindAll(this);
    // The panes' views belong to their controllers, not to the box.
    if (auto* box = static_cast<ShelfContentBox*>(m_contentBox.data()))
        if (box->content)
            box->content->setParent(nullptr);
    delete m_view;
}

const KeyValueAccessors* CVShelfBrowseController::accessors() const
{
    // The key uses the int accessors, whose setter raises a negative index to 0 before the
    // conversion to unsigned; -1 therefore chooses the Library pane.
    static const Accessors<CVShelfBrowseController> table =
        Accessors<CVShelfBrowseController>(Object::accessors())
            .property("selectedView", &CVShelfBrowseController::selectedIndex, &CVShelfBrowseController::setSelectedIndex);
    return &table;
}

View* CVShelfBrowseController::view()
{
    if (!m_view)
        buildView();
    return m_view;
}

CVHUDSegmentedControl* CVShelfBrowseController::switcherControl()
{
    // The switcher is created together with the view, so the view has to be built before the
    // pointer is read.
    view();
    return m_switcher;
}

QWidget* CVShelfBrowseController::contentView() const
{
    auto* box = static_cast<ShelfContentBox*>(m_contentBox.data());
    return box ? box->content.data() : nullptr;
}

void CVShelfBrowseController::buildView()
{
    // The view gets no parent here. The destructor deletes it, and if something else has done so
    // first, the QPointer is null and the delete does nothing.
    auto* browse = new ShelfBrowseView(QRectF(0, 0, 240, 400));
    m_view = browse;
    m_switcher = new CVHUDSegmentedControl(QRectF(0, 0, 228, shelfSwitcherHeight), browse);
    m_contentBox = new ShelfContentBox(QRectF(0, 0, 240, 360));
    m_contentBox->setParent(browse);
    browse->switcher = m_switcher;
    browse->box = m_contentBox;
    m_switcher->setSegmentCount(3);
    m_switcher->setLabel(localizedString("Library"), 0);
    m_switcher->setLabel(localizedString("Favorites"), 1);
    m_switcher->setLabel(localizedString("Quick Note"), 2);
    // A Favorites view given before this point found no switcher to enable, so its state is
    // applied now.
    m_switcher->setEnabled(m_favoritesView != nullptr, 1);
    // Called by hand once the segment count is set, because updateSegmentWidths does nothing for a
    // count of 0.
    m_switcher->awakeFromNib();
    // This matches the initial m_selectedView of 0. A later setSelectedView(0) would see no change
    // and would not fill the box.
    static_cast<ShelfContentBox*>(m_contentBox.data())->setContent(m_libraryController->view());
    bind(m_switcher, QStringLiteral("selectedIndex"), this, QStringLiteral("selectedView"));
}

void CVShelfBrowseController::setFavoritesView(QWidget* view, QWidget* firstResponder)
{
    m_favoritesView = view;
    m_favoritesFirstResponder = firstResponder;
    if (m_switcher)
        m_switcher->setEnabled(view != nullptr, 1);
}

void CVShelfBrowseController::setSelectedView(unsigned value)
{
    // showPane needs the box, so the view is built first.
    view();
    // Without a Favorites pane there is nothing to show for it: the pane shown stays.
    if (value == 1 && !m_favoritesView)
        value = m_selectedView;
    if (value != m_selectedView) {
        willChangeValueForKey(QStringLiteral("selectedView"));
        m_selectedView = value;
        // Observers already read the new index here, but contentView() still returns the old pane,
        // which is swapped only afterwards.
        didChangeValueForKey(QStringLiteral("selectedView"));
        if (value == 0)
            showLibraryView();
        else if (value == 1)
            showFavoritesView();
        else
            showNoteView();
    } else if (m_switcher && m_switcher->selectedSegment() != int(m_selectedView)) {
        // If the switcher moves to 1 while pane 0 is shown and there is no Favorites view, value
        // falls back to 0 and this line returns the switcher to 0.
        m_switcher->setSelectedIndex(int(m_selectedView));
    }
    // Another pane brings other controls, so the window's tab order is worked out again.
    if (m_shelfWindow)
        m_shelfWindow->recalculateKeyViewLoop();
}

void CVShelfBrowseController::showPane(QWidget* pane) { static_cast<ShelfContentBox*>(m_contentBox.data())->setContent(pane); }

void CVShelfBrowseController::showLibraryView()
{
    QWidget* pane = m_libraryController->view();
    if (contentView() == pane)
        return;
    // Leaving the note for another pane never loses what was typed.
    m_noteController->saveNote();
    showPane(pane);
    m_libraryController->setSelectedGroup(nullptr);
    if (QWidget* first = m_libraryController->firstResponderView())
        first->setFocus(Qt::OtherFocusReason);
}

void CVShelfBrowseController::showFavoritesView()
{
    if (!m_favoritesView || contentView() == m_favoritesView)
        return;
    m_noteController->saveNote();
    showPane(m_favoritesView);
    if (m_favoritesFirstResponder)
        m_favoritesFirstResponder->setFocus(Qt::OtherFocusReason);
}

void CVShelfBrowseController::showNoteView()
{
    QWidget* pane = m_noteController->view();
    // Choosing the note while it is shown ends here, so beginDisplay runs only when the pane comes
    // in.
    if (contentView() == pane)
        return;
    showPane(pane);
    if (QTextEdit* text = m_noteController->noteTextView())
        text->setFocus(Qt::OtherFocusReason);
    m_noteController->beginDisplay();
}

void CVShelfBrowseController::showQuickLookPreviewForItem(CVItem* item, const QRectF& screenRect)
{
    if (!m_quickLook)
        return;
    // A request while the preview is open closes it, whichever item is named; the item matters
    // only when none is visible.
    if (m_quickLook->isWindowLoaded() && m_quickLook->isWindowVisible()) {
        m_quickLook->closePreviewWithZoom();
        return;
    }
    if (item)
        m_quickLook->showPreviewForItem(item, screenRect);
}

void CVShelfBrowseController::itemsControllerDidSelectItem(CVItem* item)
{
    if (!quickLookPreviewVisible())
        return;
    // A selection change brings no screen position, so the preview gets an empty rectangle.
    if (!item)
        m_quickLook->closePreviewWithZoom();
    else
        m_quickLook->showPreviewForItem(item, QRectF());
}

void CVShelfBrowseController::hideQuickLookPreview()
{
    if (quickLookPreviewVisible())
        m_quickLook->closePreviewWithZoom();
}

bool CVShelfBrowseController::quickLookPreviewVisible() const
{
    // A true result also means that m_quickLook is not null, which the callers rely on when they
    // use it without a further test.
    return m_quickLook && m_quickLook->isWindowLoaded() && m_quickLook->isWindowVisible();
}
