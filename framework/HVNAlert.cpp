/*
 * Builds a platform::Alert from its arguments, adding buttons in list order, and returns the modal
 * run's answer unchanged.
 */
#include "framework/HVNAlert.h"

#include "platform/ui/panel/Alert.h"

qint64 HVNAlert::runModal(const QString& message, const QString& informativeText, const QStringList& buttons)
{
    platform::Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informativeText);
    for (const QString& title : buttons)
        alert.addButtonWithTitle(title);
    return alert.runModal();
}
