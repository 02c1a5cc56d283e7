#pragma once

#include "content/CVFindPanel.h"
#include "platform/pdf/PDFView.h"
#include "platform/ui/app/MenuItemValidation.h"

#include <memory>

namespace platform {
class Menu;
}

// The PDF viewer of the PDF editor: the platform view with a find panel of its own (made on first use,
// closed when the view leaves its window), find next and previous (wrapping once, with the string on the
// find pasteboard) and a context menu that leads with "Set Name to Selected Text".
class CVPDFView : public platform::PDFView, public platform::MenuItemValidation, public CVFindPanelDelegate {
    Q_OBJECT

public:
    enum FindPanelAction { ShowFindPanel = 1, FindNext = 2, FindPrevious = 3, SetFindString = 7 };

    explicit CVPDFView(QWidget* parent = nullptr);
    ~CVPDFView() override;

    // The context menu: "Set Name to Selected Text" (sent along the responder chain), a separator, then
    // the view's own entries.
    std::unique_ptr<platform::Menu> menuForEvent();

    // By the sender's tag: show the find panel (1), find next (2), find previous (3), use the selection for
    // find (7).
    Q_INVOKABLE void performFindPanelAction(QObject* sender);
    bool validateMenuItem(platform::MenuItem* menuItem) override;

    // Selects the next occurrence of string after the selection, wrapping once to the start; false (and no
    // selection) when it does not occur. Case-insensitive.
    bool findNextOccurrenceOfString(const QString& string);
    bool findPreviousOccurrenceOfString(const QString& string);
    // The find panel's question: the next occurrence, wrapping once.
    bool findPanelFindNextOccurrenceOfString(CVFindPanel* panel, const QString& string) override;
    // The view's own panel; null until it is first shown.
    CVFindPanel* findPanel() const { return m_findPanel.get(); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Leaving its window (taken out of its host) closes the find panel.
    void changeEvent(QEvent* event) override;

private:
    void showFindPanel();
    bool find(const QString& string, bool backwards);
    static QString findString();

    std::unique_ptr<CVFindPanel> m_findPanel;
};
