#include "framework/HVNAlert.h"

#include "platform/core/LocalizedString.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

int HVNAlert::runModal(const QString& message, const QString& informativeText, const QStringList& buttons,
                       QWidget* parent)
{
    QMessageBox alert(parent);
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(message);
    alert.setText(message);
    alert.setInformativeText(informativeText);
    alert.setObjectName(QStringLiteral("HVNAlert"));
    const QStringList titles = buttons.isEmpty() ? QStringList {platform::localizedString(QStringLiteral("OK"))} : buttons;
    const QString cancel = platform::localizedString(QStringLiteral("Cancel"));
    QList<QPushButton*> added;
    for (const QString& title : titles) {
        const bool isCancel = title == cancel;
        QPushButton* button = alert.addButton(title, isCancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        if (isCancel)
            alert.setEscapeButton(button);
        added.append(button);
    }
    alert.setDefaultButton(added.first());
    alert.exec();
    const qsizetype index = added.indexOf(qobject_cast<QPushButton*>(alert.clickedButton()));
    return FirstButtonReturn + static_cast<int>(index < 0 ? added.size() - 1 : index);
}
