/*
 * Carries out the presenter's requests with real windows and Qt dialogs. Blocking calls run a
 * modal loop and return a code, while the sheet calls for alerts and save panels report theirs
 * through a callback. Open and save panels share one dialog class, which reads its settings from
 * the panel and asks the panel to accept a choice before closing. Toolbar customization returns a
 * list of identifiers, and the print panel copies its result into the operation's print info only
 * when accepted.
 */
#include "platform/ui/panel/InteractivePresenter.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/AlertPanel.h"
#include "platform/ui/panel/OpenPanel.h"
#include "platform/ui/panel/SavePanel.h"
#include "platform/ui/print/PrintOperation.h"
#include "platform/ui/toolbar/Toolbar.h"
#include "platform/ui/toolbar/ToolbarItem.h"
#include "platform/ui/window/Window.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

namespace {

// A file dialog that lets the panel (and its delegate) refuse a choice, which keeps the dialog open.
class PanelFileDialog final : public QFileDialog {
public:
    // Reads the panel's settings once; later changes to them do not reach a dialog already built.
    PanelFileDialog(SavePanel& panel, QWidget* parent) : QFileDialog(parent), m_panel(panel)
    {
        // The accessory row needs the grid layout of Qt's own dialog, and accept() has to be the
        // one its button runs; a native dialog offers neither.
        setOption(QFileDialog::DontUseNativeDialog, true);
        setWindowTitle(panel.title());
        setDirectory(startingFolder(panel));
        if (!panel.allowedFileTypes().isEmpty()) {
            QStringList patterns;
            for (const QString& type : panel.allowedFileTypes())
                patterns.append(QStringLiteral("*.") + type);
            // All types go into a single filter: png and jpeg become "*.png *.jpeg", and files of
            // both types are listed together.
            setNameFilter(patterns.join(QLatin1Char(' ')));
        }
        if (!panel.prompt().isEmpty())
            setLabelText(QFileDialog::Accept, panel.prompt());
        if (panel.isOpenPanel()) {
            // isOpenPanel() stands in for a type check, so only an OpenPanel or a class derived
            // from it may return true there.
            auto& open = static_cast<OpenPanel&>(panel);
            setAcceptMode(QFileDialog::AcceptOpen);
            if (open.canChooseDirectories() && !open.canChooseFiles())
                setFileMode(QFileDialog::Directory);
            else
                setFileMode(open.allowsMultipleSelection() ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        } else {
            setAcceptMode(QFileDialog::AcceptSave);
            selectFile(panel.nameFieldStringValue());
        }
        // ReadOnly removes creating folders, and with it renaming and deleting inside the dialog.
        setOption(QFileDialog::ReadOnly, !panel.canCreateDirectories());
        if (QWidget* accessory = panel.accessoryView())
            if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
                // Accessory views place their controls by frame, with no layout to size them: the row keeps
                // the size the view was made with, or it has no height and the view is not seen.
                if (!accessory->layout())
                    accessory->setMinimumSize(accessory->size().expandedTo(accessory->minimumSize()));
                // rowCount() is one past the last row, so the accessory gets a new row at the
                // bottom across all columns. Adding it also makes the dialog its parent, which the
                // destructor undoes.
                grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
            }
    }

    // Runs before QWidget's destructor deletes the children, so detaching the accessory here keeps
    // it alive for the panel's next dialog.
    ~PanelFileDialog() override
    {
        // The accessory view belongs to the panel.
        if (QWidget* accessory = m_panel.accessoryView())
            accessory->setParent(nullptr);
    }

    // Closing happens only through the base accept(); returning without calling it leaves the
    // dialog open for another choice.
    void accept() override
    {
        // A folder typed or chosen in a panel that does not choose folders is opened, as the dialog does
        // on its own, not offered to the panel as the choice.
        const QList<QUrl> urls = selectedUrls();
        if (!choosesFolders() && urls.size() == 1 && urls.first().isLocalFile() && QFileInfo(urls.first().toLocalFile()).isDir()) {
            QFileDialog::accept();
            return;
        }
        Error error;
        if (!m_panel.acceptChoice(urls, &error)) {
            // A delegate that told the user itself (with an alert of its own) leaves the error empty.
            if (!error.isNull())
                QMessageBox::warning(this, windowTitle(), error.localizedDescription());
            return;
        }
        // The base class can still keep the dialog open, for example when the user declines to
        // replace an existing file. The panel has agreed by then.
        QFileDialog::accept();
    }

private:
    bool choosesFolders() const
    {
        return m_panel.isOpenPanel() && static_cast<OpenPanel&>(m_panel).canChooseDirectories();
    }

    // The panel's folder, or the nearest folder above it that is there (a new account may have no documents
    // folder yet); with none given, the home folder rather than the folder the program was started from.
    static QString startingFolder(const SavePanel& panel)
    {
        QString folder = panel.directoryURL().isLocalFile() ? QDir::cleanPath(panel.directoryURL().toLocalFile()) : QString();
        // A relative path is turned away because walking up from it would end at ".", the folder
        // the program was started from.
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
            return QDir::homePath();
        // With only /srv present, /srv/a/b becomes /srv/a and then /srv, which is returned. The
        // root is its own parent, so the comparison ends the loop if not even the root is a
        // folder.
        while (!QFileInfo(folder).isDir()) {
            const QString parent = QFileInfo(folder).path();
            if (parent == folder)
                return QDir::homePath();
            folder = parent;
        }
        return folder;
    }

    // Must outlive the dialog, since even the destructor asks it for the accessory view.
    SavePanel& m_panel;
};

} // namespace

// Blocks until the modal run ends and returns its code; the window is taken off the screen only
// afterwards.
qint64 InteractivePresenter::runAlert(Alert& alert)
{
    AlertPanel* panel = alert.window();
    panel->center();
    const qint64 code = Application::sharedApplication().runModalForWindow(panel);
    panel->orderOut(nullptr);
    return code;
}

void InteractivePresenter::beginAlertSheet(Alert& alert, Window& window, std::function<void(qint64 code)> done)
{
    // The callback keeps only the code from the sheet's three arguments. done must hold a
    // function, as calling an empty std::function throws.
    window.beginSheet(alert.window(), [done = std::move(done)](Window*, qint64 code, const QVariant&) { done(code); });
}

qint64 InteractivePresenter::runSavePanel(SavePanel& panel)
{
    // The dialog can live on the stack because exec() blocks. An accepted choice was already
    // handed to the panel by accept(), so only the code is returned.
    PanelFileDialog dialog(panel, nullptr);
    return dialog.exec() == QDialog::Accepted ? SavePanel::OKButton : SavePanel::CancelButton;
}

void InteractivePresenter::beginSavePanelSheet(SavePanel& panel, Window& window, std::function<void(qint64 code)> done)
{
    // open() returns at once, so the dialog lives on the heap and deletes itself after closing.
    // The panel has to stay alive until then.
    auto* dialog = new PanelFileDialog(panel, &window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? SavePanel::OKButton : SavePanel::CancelButton);
    });
    dialog->open();
}

void InteractivePresenter::presentSheet(Window& sheet, Window& parent)
{
    // setParent hides the widget and gives it new window flags, so the sheet is shown again at the
    // end. The modality is set in between because it has no effect on a visible window.
    sheet.setParent(&parent, Qt::Sheet | Qt::Dialog);
    sheet.setWindowModality(Qt::WindowModal);
    // The vertical axis points up, so the top edge is y plus height. A parent at (100, 100) of 800
    // by 600 and a sheet of 400 by 200 give x = 100 + 200 = 300 and y = 100 + 600 - 200 = 500:
    // both tops are at 700.
    const QRectF parentFrame = parent.frame();
    const QRectF sheetFrame = sheet.frame();
    // Centred under the parent's top edge.
    sheet.setFrame(QRectF(parentFrame.x() + (parentFrame.width() - sheetFrame.width()) / 2,
                          parentFrame.y() + parentFrame.height() - sheetFrame.height(), sheetFrame.width(),
                          sheetFrame.height()),
                   false);
    sheet.makeKeyAndOrderFront(nullptr);
}

// The qualified name picks Window's own orderFront. ColorPanel and FontPanel have one that calls
// showPanel, and ending up there would loop without end.
void InteractivePresenter::showPanel(Window& panel) { panel.Window::orderFront(nullptr); }

// Works on copies in two lists and leaves the toolbar itself unchanged; the caller gets the
// identifiers to apply.
QStringList InteractivePresenter::runToolbarCustomization(Toolbar& toolbar)
{
    QDialog dialog(toolbar.window());
    dialog.setWindowTitle(localizedString(QStringLiteral("Customize Toolbar")));
    auto* allowed = new QListWidget(&dialog);
    auto* current = new QListWidget(&dialog);
    const auto labelOf = [&toolbar](const QString& identifier) {
        const QString label = toolbar.paletteLabelForItemIdentifier(identifier);
        return label.isEmpty() ? identifier : label;
    };
    for (const QString& identifier : toolbar.allowedItemIdentifiers()) {
        auto* row = new QListWidgetItem(labelOf(identifier), allowed);
        // The row shows a label, but the identifier in UserRole is what gets copied and returned,
        // so labels need not be unique.
        row->setData(Qt::UserRole, identifier);
    }
    for (const QString& identifier : toolbar.itemIdentifiers()) {
        auto* row = new QListWidgetItem(labelOf(identifier), current);
        row->setData(Qt::UserRole, identifier);
    }
    // Lets the user reorder the items by dragging within this list.
    current->setDragDropMode(QAbstractItemView::InternalMove);
    auto* add = new QPushButton(localizedString(QStringLiteral("Add")), &dialog);
    auto* remove = new QPushButton(localizedString(QStringLiteral("Remove")), &dialog);
    auto* defaults = new QPushButton(localizedString(QStringLiteral("Default Set")), &dialog);
    // The handlers capture local variables by reference, which holds because they run only while
    // exec() below is running.
    QObject::connect(add, &QPushButton::clicked, &dialog, [&]() {
        if (QListWidgetItem* chosen = allowed->currentItem()) {
            auto* row = new QListWidgetItem(chosen->text());
            row->setData(Qt::UserRole, chosen->data(Qt::UserRole));
            // Inserts after the selected row: with row 2 selected the new one becomes row 3. With
            // none selected currentRow() is -1, so it goes to the top.
            current->insertItem(current->currentRow() + 1, row);
        }
    });
    // Deleting an item also takes it out of its list; with no current item the pointer is null and
    // nothing happens.
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&]() { delete current->currentItem(); });
    QObject::connect(defaults, &QPushButton::clicked, &dialog, [&]() {
        current->clear();
        for (const QString& identifier : toolbar.defaultItemIdentifiers()) {
            auto* row = new QListWidgetItem(labelOf(identifier), current);
            row->setData(Qt::UserRole, identifier);
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* lists = new QHBoxLayout();
    lists->addWidget(allowed);
    auto* middle = new QVBoxLayout();
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addWidget(defaults);
    middle->addStretch();
    lists->addLayout(middle);
    lists->addWidget(current);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(lists);
    layout->addWidget(buttons);
    // Cancelling gives back the toolbar's present identifiers, so applying the result changes
    // nothing.
    if (dialog.exec() != QDialog::Accepted)
        return toolbar.itemIdentifiers();
    QStringList identifiers;
    for (int i = 0; i < current->count(); ++i)
        identifiers.append(current->item(i)->data(Qt::UserRole).toString());
    return identifiers;
}

// Loads a temporary printer from the print info, lets the dialog edit it, and copies the settings
// back on acceptance. It prints nothing itself.
qint64 InteractivePresenter::runPrintPanel(PrintOperation& operation, Window* window)
{
    PrintInfo& info = operation.printInfo();
    QPrinter printer(QPrinter::HighResolution);
    if (!info.printerName().isEmpty())
        printer.setPrinterName(info.printerName());
    // An output file name means printing to PDF; the same rule is used in reverse when the
    // settings are copied back.
    if (!info.outputFileName().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(info.outputFileName());
    }
    printer.setDocName(operation.jobTitle());
    printer.setPageLayout(QPageLayout(QPageSize(info.paperSize(), QPageSize::Point), QPageLayout::Portrait,
                                      info.margins(), QPageLayout::Point));
    QPrintDialog dialog(&printer, window);
    dialog.setWindowTitle(operation.jobTitle());
    // Returns before the first write to info, so cancelling leaves it untouched.
    if (dialog.exec() != QDialog::Accepted)
        return SavePanel::CancelButton;
    const QPageLayout chosen = printer.pageLayout();
    // fullRect already includes the orientation chosen: A4 in landscape comes back as about 842 by
    // 595 points. The size alone carries the orientation, so Portrait is stored, matching how the
    // layout was built above.
    info.setOrientation(PrintInfo::Orientation::Portrait);
    info.setPaperSize(chosen.fullRect(QPageLayout::Point).size());
    const QMarginsF margins = chosen.margins(QPageLayout::Point);
    info.setLeftMargin(margins.left());
    info.setRightMargin(margins.right());
    info.setTopMargin(margins.top());
    info.setBottomMargin(margins.bottom());
    // Printer name and output file exclude each other, so the one not in use is cleared. A
    // leftover file name would select PDF again on the next run.
    info.setPrinterName(printer.outputFormat() == QPrinter::PdfFormat ? QString() : printer.printerName());
    info.setOutputFileName(printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString());
    return SavePanel::OKButton;
}

} // namespace platform
