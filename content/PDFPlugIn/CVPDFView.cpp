/*
 * Searches the text of a PDF and answers the find and context menus for it. A search from the find
 * panel, the menu or the public find methods ends in find(), which asks the document for a match
 * relative to the current selection and then selects that match, so repeated calls step through
 * the occurrences. The menu's next and previous commands take their string from the find
 * pasteboard, which another command fills from the selection. The find panel belongs to the view
 * and reports back to it as its delegate.
 */
#include "content/PDFPlugIn/CVPDFView.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include <QContextMenuEvent>
#include <QMenu>

CVPDFView::CVPDFView(QWidget* parent) : platform::PDFView(parent) {}

CVPDFView::~CVPDFView()
{
    // The panel has this view as its delegate, so it is closed while the view still exists; the
    // member's own destruction then deletes it.
    if (m_findPanel)
        m_findPanel->close();
}

void CVPDFView::showFindPanel()
{
    if (!m_findPanel)
        m_findPanel = std::make_unique<CVFindPanel>();
    m_findPanel->setDelegate(this);
    m_findPanel->showWindow(this);
}

bool CVPDFView::findPanelFindNextOccurrenceOfString(CVFindPanel*, const QString& string)
{
    return findNextOccurrenceOfString(string);
}

void CVPDFView::changeEvent(QEvent* event)
{
    platform::PDFView::changeEvent(event);
    // Qt sends ParentChange after the new parent is in place, so a move from one host straight to
    // another keeps the panel open.
    if (event->type() == QEvent::ParentChange && !parentWidget() && m_findPanel)
        m_findPanel->close();
}

std::unique_ptr<platform::Menu> CVPDFView::menuForEvent()
{
    auto menu = std::make_unique<platform::Menu>();
    menu->addItemWithTitle(platform::localizedString(QStringLiteral("Set Name to Selected Text")),
                           QStringLiteral("setNameToSelectedText:"));
    menu->addItem(platform::MenuItem::separatorItem());
    for (auto [title, action] : {std::pair{"Zoom In", "zoomIn:"}, std::pair{"Zoom Out", "zoomOut:"},
                                 std::pair{"Previous Page", "goToPreviousPage:"}, std::pair{"Next Page", "goToNextPage:"}}) {
        platform::MenuItem* entry =
            menu->addItemWithTitle(platform::localizedString(QString::fromLatin1(title)), QString::fromLatin1(action));
        entry->setTarget(this);
    }
    return menu;
}

void CVPDFView::contextMenuEvent(QContextMenuEvent* event)
{
    // exec() returns only once the menu has closed, so this local owner keeps the entries alive
    // for as long as they can be chosen.
    const std::unique_ptr<platform::Menu> menu = menuForEvent();
    menu->prepareToOpen();
    menu->qMenu()->exec(event->globalPos());
}

QString CVPDFView::findString()
{
    return platform::Pasteboard::pasteboardWithName(platform::Pasteboard::FindPboard)
        .stringForType(platform::PasteboardType::String);
}

bool CVPDFView::find(const QString& string, bool backwards)
{
    // Without a document or a string the selection stays as it was.
    if (!pdfDocument() || string.isEmpty())
        return false;
    const platform::PDFSelection from = currentSelection();
    if (const auto found = pdfDocument()->findString(string, from, backwards)) {
        setCurrentSelection(*found);
        return true;
    }
    // With nothing selected the first search was already the one made below, so repeating it could
    // find no more.
    if (from.isEmpty())
        return false;
    // Past the last (or before the first) occurrence: once more from the other end.
    clearSelection();
    // With a single occurrence that is already selected, the first search fails and this one
    // selects it again, giving true. If this one fails too, nothing stays selected.
    if (const auto found = pdfDocument()->findString(string, {}, backwards)) {
        setCurrentSelection(*found);
        return true;
    }
    return false;
}

bool CVPDFView::findNextOccurrenceOfString(const QString& string) { return find(string, false); }

bool CVPDFView::findPreviousOccurrenceOfString(const QString& string) { return find(string, true); }

void CVPDFView::performFindPanelAction(QObject* sender)
{
    auto* item = qobject_cast<platform::MenuItem*>(sender);
    // A sender that is no menu item is asked for its "tag" property; a null sender or a missing
    // property gives 0, which matches no case.
    const int tag = item ? item->tag() : (sender ? sender->property("tag").toInt() : 0);
    switch (tag) {
    case ShowFindPanel:
        showFindPanel();
        break;
    case FindNext:
        find(findString(), false);
        break;
    case FindPrevious:
        find(findString(), true);
        break;
    case SetFindString:
        // An empty selection leaves the string already on the find pasteboard in place.
        if (!currentSelection().text.isEmpty()) {
            platform::Pasteboard& pasteboard = platform::Pasteboard::pasteboardWithName(platform::Pasteboard::FindPboard);
            pasteboard.declareTypes({platform::PasteboardType::String}, nullptr);
            pasteboard.setString(currentSelection().text, platform::PasteboardType::String);
        }
        break;
    default:
        break;
    }
}

bool CVPDFView::validateMenuItem(platform::MenuItem* menuItem)
{
    if (menuItem->action() != QLatin1String("performFindPanelAction:"))
        return true;
    switch (menuItem->tag()) {
    case FindNext:
    case FindPrevious:
        return !findString().isEmpty();
    case SetFindString:
        return !currentSelection().text.isEmpty();
    case ShowFindPanel:
        return true;
    default:
        // Tags that performFindPanelAction() ignores are disabled here.
        return false;
    }
}
