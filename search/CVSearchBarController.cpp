/*
 * Builds and runs the bar that chooses where a search looks: two group buttons, six content
 * buttons, a menu for content buttons that don't fit, and a progress indicator. One
 * CVSearchRequest holds the scopes. The constructor restores it from the user defaults and
 * showScopes() copies it to the buttons; after that, each click updates buttons and request
 * together and archives the request again. The width of the content area decides which buttons are
 * hidden, and the menu offers those by clicking them on the user's behalf.
 */
#include "search/CVSearchBarController.h"

#include "model/CVGroup.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Object.h"
#include "platform/core/UserDefaults.h"
#include "search/CVSearchRequest.h"
#include "util/UserDefaultsExtensions.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

// The bar: a line one point high along its bottom edge, in the frame colour of its window.
class CVSearchBarController::BarView : public QWidget {
public:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), palette().color(QPalette::Mid));
    }
};

// The buttons keep their places side by side from the left; a change of size tells the controller.
class CVSearchBarController::ButtonsView : public QWidget {
public:
    explicit ButtonsView(CVSearchBarController* controller) : m_controller(controller)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // Hidden children are counted too, so the preferred width remains the one that has room for
    // all the buttons. Two buttons 50 wide, at 0 and at 54, give 104.
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            width = std::max(width, child->x() + child->width());
            height = std::max(height, child->height());
        }
        return QSize(width, height);
    }
    // The zero width lets the layout shrink this view below its buttons. With the full width as
    // minimum nothing could overflow.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_controller->buttonsViewFrameDidChange();
    }

private:
    CVSearchBarController* m_controller;
};

// The order of the steps matters: archive coding is registered before the stored request is
// decoded, the request exists before observers are registered for it, and the buttons exist before
// showScopes() sets them.
CVSearchBarController::CVSearchBarController()
    : m_view(std::make_unique<BarView>())
{
    CVSearchRequest::registerArchiveCoding();
    const QVariant stored = HSExtensions::unarchiveObjectForKey(platform::UserDefaults::standardUserDefaults(),
                                                                CVDefaultSearchKey, {QStringLiteral("CVSearchRequest")});
    // Null when the stored value is not a search request; a request for the library identifier is
    // then used below.
    auto* request = dynamic_cast<CVSearchRequest*>(platform::toObject(stored));
    if (request && request->searchIdentifier() != CVSearchRequest::CVLibrarySearchIdentifier) {
        // Stored under another name: the library search takes its scopes.
        CVSearchRequest* library = CVSearchRequest::requestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier);
        library->setGroupScope(request->groupScope());
        library->setContentScopeAndToggles(request->contentScope(),
                                           {request->searchName(), request->searchLabel(), request->searchTags(),
                                            request->searchComments(), request->searchContents()});
        request = library;
    }
    m_request = request ? request : CVSearchRequest::requestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier);

    auto* layout = new QHBoxLayout(m_view.get());
    layout->setContentsMargins(6, 2, 6, 2);
    // Has no parent yet. The layout gives it to the bar when it is added, after the content
    // buttons have been placed in it.
    m_buttonsView = new ButtonsView(this);
    int x = 0;
    // Buttons of the bar itself are placed by the layout. The content buttons get fixed positions
    // with a gap of 4, so after one that is 40 wide the next begins at 44. Nothing moves them
    // afterwards, which is what the fitting test in buttonsViewFrameDidChange() relies on.
    const auto button = [&](QWidget* parent, const char* title, auto action) {
        auto* b = new QPushButton(platform::localizedString(QString::fromLatin1(title)), parent);
        QObject::connect(b, &QPushButton::clicked, [this, action] { (this->*action)(); });
        if (parent == m_view.get()) {
            layout->addWidget(b);
        } else {
            b->resize(b->sizeHint());
            b->move(x, 0);
            x += b->width() + 4;
        }
        return b;
    };
    m_allGroups = button(m_view.get(), "All Groups", &CVSearchBarController::chooseAllGroups);
    m_currentGroup = button(m_view.get(), "Current Group", &CVSearchBarController::chooseCurrentGroup);
    layout->addSpacing(CVCurrentGroupRightBorder);
    m_allContent = button(m_buttonsView, "All", &CVSearchBarController::chooseAllContent);
    // The index order name, label, tags, comments, contents is shared with toggleOf() and with the
    // toggle arrays given to the request. A change has to be made in all of them.
    m_fields[0] = button(m_buttonsView, "Name", &CVSearchBarController::toggleName);
    m_fields[1] = button(m_buttonsView, "Label", &CVSearchBarController::toggleLabel);
    m_fields[2] = button(m_buttonsView, "Tags", &CVSearchBarController::toggleTags);
    m_fields[3] = button(m_buttonsView, "Comments", &CVSearchBarController::toggleComments);
    m_fields[4] = button(m_buttonsView, "Contents", &CVSearchBarController::toggleContents);
    layout->addWidget(m_buttonsView, 1);

    m_overflowButton = new QPushButton(QStringLiteral("»"), m_view.get());
    m_overflowMenu = new QMenu(m_overflowButton);
    const QList<QPushButton*> buttons = contentButtons();
    for (int tag = 0; tag < buttons.size(); ++tag) {
        QAction* item = m_overflowMenu->addAction(buttons[tag]->text());
        item->setData(tag);
        item->setCheckable(true);
        QPushButton* target = buttons[tag];
        // Clicking the button itself works while it is hidden, so the menu and the bar take the
        // same path to the request.
        QObject::connect(item, &QAction::triggered, target, [target] { target->click(); });
    }
    QObject::connect(m_overflowMenu, &QMenu::aboutToShow, m_overflowMenu, [this] { menuNeedsUpdate(); });
    m_overflowButton->setMenu(m_overflowMenu);
    m_overflowButton->setFixedWidth(44);
    // Its place stays taken while it is hidden, so showing it never changes what fits.
    QSizePolicy policy = m_overflowButton->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_overflowButton->setSizePolicy(policy);
    m_overflowButton->setHidden(true);
    layout->addWidget(m_overflowButton);
    m_searchProgress = new QProgressBar(m_view.get());
    // An empty range makes Qt show a busy indicator instead of a percentage.
    m_searchProgress->setRange(0, 0);
    m_searchProgress->setTextVisible(false);
    m_searchProgress->setFixedSize(48, 12);
    m_searchProgress->setHidden(true);
    layout->addWidget(m_searchProgress);
    auto& center = platform::NotificationCenter::defaultCenter();
    // The start, end and cancel observers are tied to this request object, so putting another
    // object in m_request later would mean registering them again.
    center.addObserver(this, CVSearchRequest::CVSearchRequestDidStartNotification, m_request,
                       [this](const platform::Notification&) { m_searchProgress->setHidden(false); });
    for (const QString& name : {CVSearchRequest::CVSearchRequestDidEndNotification, CVSearchRequest::CVSearchRequestDidCancelNotification})
        center.addObserver(this, name, m_request, [this](const platform::Notification&) { m_searchProgress->setHidden(true); });
    // The current-group button names the group shown, also after it was renamed.
    center.addObserver(this, CVGroup::CVGroupNameDidChangeNotification, nullptr, [this](const platform::Notification& n) {
        // The selection can change, so the observer is registered for no particular group, and the
        // first selected group is compared with the sender each time.
        const QList<CVGroup*>& groups = m_request->selectedGroups();
        if (!groups.isEmpty() && n.object == groups.first() && !groups.first()->isDeleted())
            setCurrentGroupName(groups.first()->name());
    });
    showScopes();
}

// Left to right, with "All" first. The position in this list is also the tag of the matching menu
// item.
QList<QPushButton*> CVSearchBarController::contentButtons() const
{
    return {m_allContent, m_fields[0], m_fields[1], m_fields[2], m_fields[3], m_fields[4]};
}

// A button is shown only if its right edge lies within the view, so the rightmost ones go first:
// with right edges at 40, 94 and 150 and a width of 100, the third is hidden. Hidden buttons keep
// their geometry and return when the view grows.
void CVSearchBarController::buttonsViewFrameDidChange()
{
    bool hidden = false;
    for (QPushButton* button : contentButtons()) {
        const bool fits = button->x() + button->width() <= m_buttonsView->width();
        button->setHidden(!fits);
        hidden = hidden || !fits;
    }
    m_showOverflow = hidden;
    m_overflowButton->setHidden(!hidden);
}

// Runs just before the menu opens. It asks isHidden() and not isVisible(), which is also false for
// a button whose window isn't shown. Copying the check mark from the button also undoes the flip
// Qt makes when an item is triggered.
void CVSearchBarController::menuNeedsUpdate()
{
    const QList<QPushButton*> buttons = contentButtons();
    for (QAction* item : m_overflowMenu->actions()) {
        const int tag = item->data().toInt();
        if (tag < 0 || tag >= buttons.size())
            continue;
        item->setVisible(buttons[tag]->isHidden());
        item->setChecked(isChosen(buttons[tag]));
    }
}

// The observers captured this, so they have to be removed before the controller goes away.
CVSearchBarController::~CVSearchBarController()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

bool CVSearchBarController::isChosen(const QPushButton* button)
{
    return button->isCheckable() && button->isChecked();
}

// A button is checkable only while it is chosen. setCheckable() has to come first, because Qt
// ignores setChecked() on a button that isn't checkable.
void CVSearchBarController::setChosen(QPushButton* button, bool chosen)
{
    button->setCheckable(chosen);
    button->setChecked(chosen);
}

bool CVSearchBarController::toggleOf(int field) const
{
    switch (field) {
    case 0: return m_request->searchName();
    case 1: return m_request->searchLabel();
    case 2: return m_request->searchTags();
    case 3: return m_request->searchComments();
    default: return m_request->searchContents();
    }
}

// Group scope 1 is the current group and any other value means all groups. Content scope 0 is
// "All", and the five fields are then shown as off whatever their toggles say.
void CVSearchBarController::showScopes()
{
    setChosen(m_currentGroup, m_request->groupScope() == 1);
    setChosen(m_allGroups, m_request->groupScope() != 1);
    const bool all = m_request->contentScope() == 0;
    setChosen(m_allContent, all);
    for (int i = 0; i < 5; ++i)
        setChosen(m_fields[i], !all && toggleOf(i));
}

void CVSearchBarController::chooseAllGroups()
{
    // Set outright, because Qt has already flipped a checkable button when the click arrives; a
    // second click on the chosen button would otherwise leave it unchecked.
    setChosen(m_allGroups, true);
    setChosen(m_currentGroup, false);
    m_request->setGroupScope(0);
    saveRequest();
}

void CVSearchBarController::chooseCurrentGroup()
{
    setChosen(m_allGroups, false);
    setChosen(m_currentGroup, true);
    m_request->setGroupScope(1);
    saveRequest();
}

void CVSearchBarController::chooseAllContent()
{
    setChosen(m_allContent, true);
    for (QPushButton* button : m_fields)
        setChosen(button, false);
    m_request->setContentScope(0);
    saveRequest();
}

// Starts from the toggles of the request and not from the buttons, whose state the click may
// already have changed. The button is set before the all-or-nothing rule runs, since that rule may
// clear it again.
void CVSearchBarController::toggle(int field)
{
    // The flipped toggle and the all-or-nothing rule reach the request together: one restart.
    std::array<bool, 5> toggles{};
    for (int i = 0; i < 5; ++i)
        toggles[size_t(i)] = toggleOf(i);
    toggles[size_t(field)] = !toggles[size_t(field)];
    setChosen(m_fields[field], toggles[size_t(field)]);
    applyAllOrNothing(toggles);
    saveRequest();
}

// No field and all five fields both mean "All", with the toggles cleared. If only "Name" is on,
// clicking it leaves 0 and returns to "All"; if four are on, the fifth does the same. One to four
// fields give content scope 1 with just those toggles.
void CVSearchBarController::applyAllOrNothing(const std::array<bool, 5>& toggles)
{
    int on = 0;
    for (bool toggle : toggles)
        on += toggle ? 1 : 0;
    if (on == 0 || on == 5) {
        m_request->setContentScopeAndToggles(0, {});
        setChosen(m_allContent, true);
        for (QPushButton* button : m_fields)
            setChosen(button, false);
    } else {
        m_request->setContentScopeAndToggles(1, toggles);
        setChosen(m_allContent, false);
    }
}

// Writes to the same key the constructor reads, so the next controller starts with these scopes.
void CVSearchBarController::saveRequest()
{
    HSExtensions::archiveObject(platform::UserDefaults::standardUserDefaults(), platform::fromObject(m_request),
                                CVDefaultSearchKey);
}

// The width is measured in bold at 12 pixels, and the button's preferred height is added as side
// room: a name 60.3 wide on a button 24 high gives 61 + 24 = 85. The bold font is used for
// measuring only and is not set on the button.
void CVSearchBarController::setCurrentGroupName(const QString& name)
{
    if (name == m_currentGroupName)
        return;
    m_currentGroupName = name;
    m_currentGroup->setText(name);
    QFont bold = m_currentGroup->font();
    bold.setBold(true);
    bold.setPixelSize(12);
    const int width = int(std::ceil(QFontMetricsF(bold).horizontalAdvance(name))) + m_currentGroup->sizeHint().height();
    m_currentGroup->setFixedWidth(width);
}
