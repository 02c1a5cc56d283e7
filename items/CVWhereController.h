#pragma once

#include "platform/core/Object.h"
#include "platform/binding/BindingReceiver.h"
#include "platform/ui/table/TableViewDataSource.h"
#include "platform/ui/table/TableViewDelegate.h"
#include "items/CVWhereView.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class CVGroup;
class CVImageAndTextCell;
class CVItem;
class CVLibrary;
class CVPathView;
class CVTableRowSeparatorCell;
class CVWhereItem;

namespace platform {
class PathControl;
class TableView;
}

// The Where section of the info panel: the groups and the folder that hold the shown item, a separator
// and the folder on disk that holds its file, in a small table, with a path bar showing the chosen row
// as the chain of groups from the library down, or as the file's folder. Its "value" is bound to the
// shown item's identifier; the placeholders of several or no items show no rows.
//
// Double-clicking a group row (or its path component) shows that group through the group opener; the
// file row reveals the file, or, when it is missing, the folder it should be in. Main thread.
//
// The file row comes after the sort order, then the file manager's order of names; the table is a platform
// table until the program's list base takes its place. CVWhereView slides its path bar in while a row is
// chosen; the group opener is set by the library window.
class CVWhereController final : public QObject,
                                public platform::Object,
                                public platform::BindingReceiver,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
    Q_OBJECT

public:
    static inline const QString CVWhereViewMultipleValuesPlaceholder = QStringLiteral("Multiple Values");
    static inline const QString CVWhereViewNoSelectionPlaceholder = QStringLiteral("No Selection");
    static constexpr double SeparatorRowHeight = 10.0;

    // Shows a group in the groups list and selects the item in the items list (the library window's
    // part); a file location is revealed through revealer.
    using GroupOpener = std::function<void(CVGroup* group, CVItem* item)>;
    using Revealer = std::function<void(const QString& path)>;

    CVWhereController();
    ~CVWhereController() override;

    CVWhereView* view() const { return m_view; }
    platform::TableView* whereTable() const { return m_whereTable; }
    platform::PathControl* pathControl() const { return m_pathControl; }

    QVariant value() const { return m_value; }
    void setValue(const QVariant& value);
    CVItem* item() const { return m_item; }
    void setItem(CVItem* item);
    // The rows in the table's order.
    QList<CVWhereItem*> groups() const;
    // The chosen row, or null.
    CVWhereItem* selectedRow() const;

    void setGroupOpener(GroupOpener opener) { m_groupOpener = std::move(opener); }
    void setRevealer(Revealer revealer) { m_revealer = std::move(revealer); }

    Q_INVOKABLE void pathDoubleClicked(QObject* sender);
    void tableDoubleClicked();
    void openWhereItem(CVWhereItem* row);
    bool shouldShowGroup(const CVGroup* group) const;

    // -- Binding, data source and delegate.
    void setValueForBinding(const QVariant& value, const QString& name, const platform::Binding& binding) override;
    qsizetype numberOfRowsInTableView(platform::TableView* tableView) override;
    QVariant objectValueForTableColumn(platform::TableView* tableView, platform::TableColumn* column, qsizetype row) override;
    void selectionDidChange(platform::TableView* tableView) override;
    platform::Cell* dataCellForTableColumn(platform::TableView* tableView, platform::TableColumn* column, qsizetype row) override;
    void willDisplayDataCell(platform::TableView* tableView, platform::Cell* cell, platform::TableColumn* column,
                             qsizetype row) override;
    bool shouldSelectRow(platform::TableView* tableView, qsizetype row) override;
    bool shouldEditTableColumn(platform::TableView*, platform::TableColumn*, qsizetype) override { return false; }
    bool implementsHeightOfRow() const override { return true; }
    double heightOfRow(platform::TableView* tableView, qsizetype row) override;

    QString className() const override { return QStringLiteral("CVWhereController"); }

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    void updateGroups();
    void refreshPath();
    CVLibrary* library() const;
    void observeItem(CVItem* item, bool observe);

    QPointer<CVWhereView> m_view;
    platform::TableView* m_whereTable = nullptr;
    platform::PathControl* m_pathControl = nullptr;
    CVPathView* m_pathView = nullptr;
    QVariant m_value;
    CVItem* m_item = nullptr;
    std::vector<std::unique_ptr<CVWhereItem>> m_groups;
    std::unique_ptr<CVTableRowSeparatorCell> m_separatorCell;
    GroupOpener m_groupOpener;
    Revealer m_revealer;
};
