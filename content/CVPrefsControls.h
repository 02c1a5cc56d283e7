#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

namespace platform {
class Button;
class ColorWell;
class Control;
class PopUpButton;
class TextField;
}

// The controls of the preference panes, each bound through the shared user-defaults controller to one
// setting ("values.KEY"): it shows the setting as it is now, follows every change of it, whoever makes
// it, and writes the user's change at once. A setting the defaults do not hold shows the reader's value
// given as absentValue. Colours go through the settings' archived colour form.
class CVPrefsControls : public QObject {
    Q_OBJECT

public:
    static CVPrefsControls& shared();

    static platform::Button* checkbox(const QString& title, const QString& key, bool absentValue = false);
    // Item i stands for the value i (or, through a named transformer, for what it makes of i).
    static platform::PopUpButton* popUp(const QString& key, const QStringList& titles, int absentValue = 0,
                                        const QString& transformerName = QString());
    // A text field; numeric fields store a number (integer or not).
    enum class FieldKind { Text, Integer, Number };
    static platform::TextField* field(const QString& key, FieldKind kind, const QVariant& absentValue = QVariant());
    static platform::ColorWell* colorWell(const QString& key);
    // A small wrapping label whose text is the setting through a named value transformer.
    static platform::TextField* hint(const QString& key, const QString& transformerName);
    // A plain label.
    static platform::TextField* label(const QString& text);

    // The bound controls' action: the control's value to its setting.
    Q_INVOKABLE void takeValueFromControl(QObject* sender);

private:
    CVPrefsControls() = default;
};
