#include "search/CVSearchBarController.h"

#include "platform/core/LocalizedString.h"
#include "platform/core/Object.h"
#include "platform/core/UserDefaults.h"
#include "search/CVSearchRequest.h"
#include "util/UserDefaultsExtensions.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

#include <cmath>

CVSearchBarController::CVSearchBarController()
    : m_view(std::make_unique<QWidget>())
{
    CVSearchRequest::registerArchiveCoding();
    const QVariant stored = HSExtensions::unarchiveObjectForKey(platform::UserDefaults::standardUserDefaults(),
                                                                CVDefaultSearchKey, {QStringLiteral("CVSearchRequest")});
    auto* request = dynamic_cast<CVSearchRequest*>(platform::toObject(stored));
    if (request && request->searchIdentifier() != CVSearchRequest::CVLibrarySearchIdentifier) {
        // Stored under another name: the library search takes its scopes.
        CVSearchRequest* library = CVSearchRequest::requestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier);
        library->setGroupScope(request->groupScope());
        library->setContentScope(request->contentScope());
        library->setSearchName(request->searchName());
        library->setSearchLabel(request->searchLabel());
        library->setSearchTags(request->searchTags());
        library->setSearchComments(request->searchComments());
        library->setSearchContents(request->searchContents());
        request = library;
    }
    m_request = request ? request : CVSearchRequest::requestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier);

    auto* layout = new QHBoxLayout(m_view.get());
    layout->setContentsMargins(6, 2, 6, 2);
    const auto button = [&](const char* title, auto action) {
        auto* b = new QPushButton(platform::localizedString(QString::fromLatin1(title)), m_view.get());
        QObject::connect(b, &QPushButton::clicked, [this, action] { (this->*action)(); });
        layout->addWidget(b);
        return b;
    };
    m_allGroups = button("All Groups", &CVSearchBarController::chooseAllGroups);
    m_currentGroup = button("Current Group", &CVSearchBarController::chooseCurrentGroup);
    layout->addSpacing(CVCurrentGroupRightBorder);
    m_allContent = button("All", &CVSearchBarController::chooseAllContent);
    m_fields[0] = button("Name", &CVSearchBarController::toggleName);
    m_fields[1] = button("Label", &CVSearchBarController::toggleLabel);
    m_fields[2] = button("Tags", &CVSearchBarController::toggleTags);
    m_fields[3] = button("Comments", &CVSearchBarController::toggleComments);
    m_fields[4] = button("Contents", &CVSearchBarController::toggleContents);
    layout->addStretch();
    showScopes();
}

CVSearchBarController::~CVSearchBarController() = default;

bool CVSearchBarController::isChosen(const QPushButton* button)
{
    return button->isCheckable() && button->isChecked();
}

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

void CVSearchBarController::setToggleOf(int field, bool on)
{
    switch (field) {
    case 0: m_request->setSearchName(on); break;
    case 1: m_request->setSearchLabel(on); break;
    case 2: m_request->setSearchTags(on); break;
    case 3: m_request->setSearchComments(on); break;
    default: m_request->setSearchContents(on); break;
    }
}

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

void CVSearchBarController::toggle(int field)
{
    setToggleOf(field, !toggleOf(field));
    setChosen(m_fields[field], toggleOf(field));
    applyAllOrNothing();
    saveRequest();
}

void CVSearchBarController::applyAllOrNothing()
{
    int on = 0;
    for (int i = 0; i < 5; ++i)
        on += toggleOf(i) ? 1 : 0;
    if (on == 0 || on == 5) {
        m_request->setContentScope(0);
        setChosen(m_allContent, true);
        for (QPushButton* button : m_fields)
            setChosen(button, false);
    } else {
        m_request->setContentScope(1);
        setChosen(m_allContent, false);
    }
}

void CVSearchBarController::saveRequest()
{
    HSExtensions::archiveObject(platform::UserDefaults::standardUserDefaults(), platform::fromObject(m_request),
                                CVDefaultSearchKey);
}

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
