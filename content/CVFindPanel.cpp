/*
 * Runs a small find window whose search string lives in the panel and is mirrored in the text
 * field. Typing, the find pasteboard and outside callers all go through setSearchString(), which
 * brings field, button and observers into line. find() publishes the string on the pasteboard,
 * asks the delegate for the next match and shows the note if there is none.
 */
#include "content/CVFindPanel.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::localizedString;

CVFindPanel::CVFindPanel()
    : m_window(std::make_unique<platform::Panel>(QRectF(0, 0, 360, 96)))
{
    m_window->setTitle(localizedString(QStringLiteral("Find")));
    auto* content = new platform::View(QRectF(0, 0, 360, 96));
    auto* layout = new QGridLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* label = new QLabel(localizedString(QStringLiteral("Find:")), content);
    m_searchField = new QLineEdit(content);
    m_searchField->setClearButtonEnabled(true);
    m_notFoundLabel = new QLabel(localizedString(QStringLiteral("Not found")), content);
    m_notFoundLabel->setStyleSheet(QStringLiteral("color: #a00000;"));
    auto* cancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")), content);
    m_findButton = new QPushButton(localizedString(QStringLiteral("Find")), content);
    m_findButton->setDefault(true);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_searchField, 0, 1, 1, 3);
    layout->addWidget(m_notFoundLabel, 1, 1);
    layout->addWidget(cancelButton, 1, 2);
    layout->addWidget(m_findButton, 1, 3);
    layout->setColumnStretch(1, 1);
    m_window->setContentView(content);

    // textEdited reports the user's typing but not setText(), so the setText() in
    // setSearchString() does not come back through here.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) { setSearchString(text); });
    // Return arrives even while the Find button is disabled, hence the check for an empty string.
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
        if (canFind())
            find(m_searchField);
    });
    connect(m_findButton, &QPushButton::clicked, this, [this] { find(m_findButton); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    // With the string still empty, this starts the panel with Find disabled and the note hidden.
    updateControls();
}

CVFindPanel::~CVFindPanel() = default;

namespace {
CVFindPanel* sharedPanel = nullptr;
}

CVFindPanel& CVFindPanel::sharedFindPanel()
{
    if (!sharedPanel)
        sharedPanel = new CVFindPanel;
    return *sharedPanel;
}

CVFindPanel* CVFindPanel::existingSharedFindPanel()
{
    return sharedPanel;
}

void CVFindPanel::setSearchString(const QString& string)
{
    if (m_searchString == string)
        return;
    m_searchString = string;
    // While the user types, the field already holds this text. Setting it again would move the
    // cursor to the end, for instance after a letter inserted in the middle of a word.
    if (m_searchField->text() != string)
        m_searchField->setText(string);
    updateControls();
    Q_EMIT searchStringChanged();
}

void CVFindPanel::setHideNotFoundText(bool hide)
{
    m_hideNotFoundText = hide;
    updateControls();
}

void CVFindPanel::updateControls()
{
    m_findButton->setEnabled(canFind());
    m_notFoundLabel->setVisible(!m_hideNotFoundText);
}

void CVFindPanel::showWindow(QObject*)
{
    // Tested before the window is ordered front, since afterwards it would count as visible. A
    // panel already on screen keeps its note.
    if (!m_window->isVisible())
        setHideNotFoundText(true);
    const QString shared = platform::Pasteboard::pasteboardWithName(platform::Pasteboard::FindPboard)
                               .stringForType(platform::PasteboardType::String);
    // An empty pasteboard leaves the panel's earlier string in place; otherwise the pasteboard
    // wins, even over text typed here.
    if (!shared.isEmpty())
        setSearchString(shared);
    m_window->makeKeyAndOrderFront(this);
    m_searchField->setFocus();
    m_searchField->selectAll();
}

void CVFindPanel::showWindowForDelegate(QObject* delegate)
{
    setDelegate(delegate);
    showWindow(delegate);
}

void CVFindPanel::close()
{
    m_window->orderOut(this);
    m_delegate = nullptr;
}

void CVFindPanel::cancel(QObject*)
{
    m_window->orderOut(this);
}

bool CVFindPanel::find(QObject*)
{
    // What is being typed counts, even before the field has told us.
    if (m_searchField->text() != m_searchString)
        setSearchString(m_searchField->text());
    platform::Pasteboard& pasteboard = platform::Pasteboard::pasteboardWithName(platform::Pasteboard::FindPboard);
    pasteboard.declareTypes({platform::PasteboardType::String}, nullptr);
    pasteboard.setString(m_searchString, platform::PasteboardType::String);
    // Clears the note of the previous search first, so a successful search leaves it hidden.
    setHideNotFoundText(true);
    bool found = false;
    // The delegate is stored as a QObject, so the cast looks for the search interface beside it.
    // The result is null for no delegate, a destroyed one, or an object without that interface,
    // and each of these ends as not found.
    if (auto* searched = dynamic_cast<CVFindPanelDelegate*>(m_delegate.data()); searched && canFind())
        found = searched->findPanelFindNextOccurrenceOfString(this, m_searchString);
    if (!found) {
        setHideNotFoundText(false);
        platform::Application::sharedApplication().beep();
    }
    return found;
}
