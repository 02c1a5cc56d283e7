#pragma once

#include <QString>
#include <QStringList>

// The framework's modal alerts: a message, an informative text and buttons (one "OK" when none are
// given), the first of them the default, run through the presenter. The answer is 1000 for the first
// button, 1001 for the second and so on; Escape answers the button titled "Cancel" when there is one.
//
// Every alert of the framework goes through this class, a platform::Alert run by the presenter, so tests
// script the answers with ScriptedPresenter.
class HVNAlert {
public:
    static constexpr int FirstButtonReturn = 1000;

    static qint64 runModal(const QString& message, const QString& informativeText, const QStringList& buttons = {});
};
