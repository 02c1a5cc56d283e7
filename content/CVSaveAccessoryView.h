#pragma once

#include "content/core/CVPlugInFormat.h"
#include "platform/core/Object.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/panel/SavePanel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// The format chooser of an editor's Save As panel: a pop-up of the plug-in's export formats that keeps
// the panel's allowed file types in step with the chosen format. It lives as long as its editor and
// follows it from panel to panel (setSavePanel). Main thread only.
class CVSaveAccessoryView : public QObject, public platform::Object {
    Q_OBJECT

public:
    static inline const QString FormatsKey = QStringLiteral("formats");
    static inline const QString SelectedFormatKey = QStringLiteral("selectedFormat");

    explicit CVSaveAccessoryView(platform::SavePanel* panel);
    ~CVSaveAccessoryView() override;

    // The label and pop-up, built on first use; built again when the panel that held it has let it go.
    QWidget* view();
    platform::PopUpButton* formatPopup() const { return m_formatPopup; }

    CVPlugInFormatList formats() const { return m_formats; }
    // Replaces the formats, announced as one replacement of every old index; the selection stays when
    // the selected format is among the new ones, else the first new format (or none) is selected.
    void setFormats(const CVPlugInFormatList& formats);
    qsizetype countOfFormats() const { return m_formats.size(); }
    CVPlugInFormatPointer objectInFormatsAtIndex(qsizetype index) const { return m_formats.value(index); }
    void insertObjectInFormatsAtIndex(const CVPlugInFormatPointer& format, qsizetype index);
    void removeObjectFromFormatsAtIndex(qsizetype index);

    CVPlugInFormatPointer selectedFormat() const { return m_selectedFormat; }
    // With file types, the panel allows only them and the user may hide the extension; without (or with
    // none selected), it allows every file type and the hide-extension choice is off.
    void setSelectedFormat(const CVPlugInFormatPointer& format);
    bool canSelectHiddenExtension() const { return m_canSelectHiddenExtension; }

    platform::SavePanel* savePanel() const { return m_savePanel; }
    void setSavePanel(platform::SavePanel* panel);

    Q_INVOKABLE void chooseFormat(QObject* sender);

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    void applyFormatToPanel();
    void reloadPopup();
    QVariant formatsValue() const;
    QVariant selectedFormatValue() const;

    CVPlugInFormatList m_formats;
    CVPlugInFormatPointer m_selectedFormat;
    QPointer<platform::SavePanel> m_savePanel;
    QPointer<QWidget> m_view;
    QPointer<platform::PopUpButton> m_formatPopup;
    bool m_canSelectHiddenExtension = false;
};
