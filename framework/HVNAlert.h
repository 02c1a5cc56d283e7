#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The framework's modal alerts: a message, an informative text and buttons, the first of them the
// default. The answer is 1000 for the first button, 1001 for the second and so on; Escape answers the
// button titled "Cancel" when there is one.
class HVNAlert {
public:
    static constexpr int FirstButtonReturn = 1000;

    static int runModal(const QString& message, const QString& informativeText, const QStringList& buttons,
                        QWidget* parent = nullptr);
};
