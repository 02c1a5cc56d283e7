#pragma once

#include "platform/binding/ArrayController.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/window/Window.h"
#include "platform/ui/control/TextFieldDelegate.h"
#include "platform/ui/table/TableViewDelegate.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <memory>

class CVLabel;
class CVLibrary;

namespace platform {
class TableView;
class Timer;
} // namespace platform

// The list of the Labels window: the library's labels sorted by name (case aside), the selected one's
// name field, colour menu and colour well. A new label is red and gets the name field at once; a label
// left without a name is removed when the edit is committed; any other label is removed only after the
// user confirms. Renames re-sort the list a moment later; colour changes redraw it.
class CVLabelsArrayController : public QObject,
                                public platform::ArrayController,
                                public platform::TableViewDelegate,
                                public platform::TextFieldDelegate {
    Q_OBJECT

public:
    static inline const QString CVLabelWillBeRemovedNotification = QStringLiteral("CVLabelWillBeRemovedNotification");

    explicit CVLabelsArrayController(CVLibrary* library);
    ~CVLabelsArrayController() override;

    void setWindow(platform::Window* window) { m_window = window; }
    void setNameField(platform::TextField* field) { m_nameField = field; }
    void setColorPopup(platform::PopUpButton* popup) { m_colorPopup = popup; }
    void setColorWell(platform::ColorWell* well) { m_colorWell = well; }
    void setLabelsTable(platform::TableView* table) { m_labelsTable = table; }
    platform::TextField* nameField() const { return m_nameField; }
    platform::PopUpButton* colorPopup() const { return m_colorPopup; }
    platform::ColorWell* colorWell() const { return m_colorWell; }
    platform::TableView* labelsTable() const { return m_labelsTable; }

    // The seven standard colours under their localized names, in menu order.
    const QList<QPair<QString, QColor>>& standardColors() const { return m_standardColors; }
    CVLabel* selectedLabel() const;
    // Whether the question before a removal is being asked (a second removal waits for its answer).
    bool isAskingToRemove() const { return m_confirming; }

    // Fills the list, selects the first row, observes the labels and builds the colour menu.
    void awakeFromNib();

    using platform::ArrayController::add;
    using platform::ArrayController::remove;
    Q_INVOKABLE void add(QObject* sender);
    Q_INVOKABLE void remove(QObject* sender);
    // The colour menu's items; "Other..." shows the colour well.
    Q_INVOKABLE void setLabelColor(QObject* sender);
    // The colour well's action.
    Q_INVOKABLE void takeColorFromWell(QObject* sender);
    // The name field's action.
    Q_INVOKABLE void takeName(QObject* sender);
    // Commits the name being typed; a selected label left without a name is removed without asking.
    // Answers false when the edit could not be committed.
    bool commitEditing() override;

    void setupColorsPopup();
    void refreshColorsPopup();
    static platform::Image menuImageForColor(const QColor& color);

    // Table delegate.
    void willDisplayDataCell(platform::TableView* tableView, platform::Cell* cell, platform::TableColumn* column,
                             qsizetype row) override;
    void selectionDidChange(platform::TableView* tableView) override;
    void tableViewDeleteSelection(platform::TableView* tableView);
    void rowDoubleClicked(platform::TableView* tableView);
    // Name field delegate: leaving the field takes the name.
    void controlTextDidEndEditing(platform::TextField* field) override;

    bool setSelectionIndexes(const QList<qsizetype>& indexes) override;

private:
    void reloadLabels();
    void showSelectedLabel();
    void removeLabel(CVLabel* label);
    void scheduleRearrange();
    void focusNameField();
    bool colorIsStandard(const QColor& color, int* index = nullptr) const;

    CVLibrary* m_library;
    QPointer<platform::Window> m_window;
    QPointer<platform::TextField> m_nameField;
    QPointer<platform::PopUpButton> m_colorPopup;
    QPointer<platform::ColorWell> m_colorWell;
    platform::TableView* m_labelsTable = nullptr;
    QList<QPair<QString, QColor>> m_standardColors;
    std::shared_ptr<platform::Timer> m_rearrangeTimer;
    std::shared_ptr<platform::Timer> m_focusTimer;
    bool m_removing = false;
    bool m_confirming = false;
};
