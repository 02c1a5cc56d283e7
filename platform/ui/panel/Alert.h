#pragma once

#include "platform/core/Error.h"
#include "platform/core/Object.h"
#include "platform/ui/drawing/Image.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>

namespace platform {

class AlertPanel;
class Button;
class View;
class Window;

// A message with up to three (or more) buttons answering 1000, 1001, 1002, ... in the order they were
// added; the first is the default (Return), one titled "Cancel" answers Escape. Optional suppression
// checkbox and accessory view. Runs modally or as a sheet, always through the presenter.
class Alert : public QObject, public Object {
    Q_OBJECT

public:
    enum class Style { Warning = 0, Informational = 1, Critical = 2 };
    enum Response : qint64 { FirstButtonReturn = 1000, SecondButtonReturn = 1001, ThirdButtonReturn = 1002 };
    using SheetHandler = std::function<void(Alert* alert, qint64 returnCode, const QVariant& contextInfo)>;

    Alert();
    ~Alert() override;
    // An alert telling the error: its description as message, its failure reason and recovery suggestion
    // as informative text, one "OK" button.
    static std::unique_ptr<Alert> alertWithError(const Error& error);

    QString messageText() const { return m_messageText; }
    void setMessageText(const QString& text);
    QString informativeText() const { return m_informativeText; }
    void setInformativeText(const QString& text);
    Style alertStyle() const { return m_style; }
    void setAlertStyle(Style style);
    Image icon() const { return m_icon; }
    void setIcon(const Image& icon);
    Button* addButtonWithTitle(const QString& title);
    QList<Button*> buttons() const;
    QStringList buttonTitles() const;
    bool showsSuppressionButton() const { return m_showsSuppressionButton; }
    void setShowsSuppressionButton(bool flag);
    // The checkbox "Do not show this message again"; its state tells whether the user ticked it.
    Button* suppressionButton();
    View* accessoryView() const;
    // The alert owns the accessory view.
    void setAccessoryView(View* view);

    qint64 runModal();
    void beginSheetModalForWindow(Window* window, SheetHandler handler, const QVariant& contextInfo = QVariant());

    // The alert's window, laid out for what the alert holds now.
    AlertPanel* window();
    // What a click on a button does: ends the modal run or the sheet with its code.
    Q_INVOKABLE void buttonPressed(QObject* sender);

private:
    QString m_messageText;
    QString m_informativeText;
    Style m_style = Style::Warning;
    Image m_icon;
    bool m_showsSuppressionButton = false;
    QPointer<View> m_accessoryView;
    AlertPanel* m_panel;
    QList<Button*> m_buttons;
    QPointer<Window> m_sheetParent;
    bool m_runningModal = false;
};

} // namespace platform
