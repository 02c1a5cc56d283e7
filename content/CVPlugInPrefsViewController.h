#pragma once

#include "platform/core/Object.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/drawing/Image.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// The base of a content plug-in's sub-pane of the Previews preferences: a title and the shared icon for
// the pane's list, a view built on first use whose controls show and edit the user defaults, and a reset
// to the sub-pane's fixed values. The host puts the view into its own tree, which then owns it.
class CVPlugInPrefsViewController : public QObject, public platform::Object {
    Q_OBJECT

public:
    CVPlugInPrefsViewController();
    ~CVPlugInPrefsViewController() override;

    // The title in the pane's list; empty for the base.
    virtual QString title() const { return QString(); }
    // "MultipleDocumentsIcon", the same for every sub-pane.
    platform::Image iconImage() const;
    virtual QString nibName() const { return QString(); }
    // Writes the sub-pane's reset values key by key; nothing in the base.
    virtual void revertToInitialValues() {}

    QWidget* view();
    bool isViewLoaded() const { return m_view != nullptr; }

    // The zoom popup's action: the chosen step's factor to the sub-pane's zoom setting.
    Q_INVOKABLE void chooseScaleFactor(QObject* sender);
    // Shows the step of a factor (the first step at least 0.99 of it, else the last) when adjusting, and
    // stores the factor (the step's, when adjusted) under the zoom setting.
    void setScaleFactor(double factor, bool adjustPopup);
    platform::PopUpButton* zoomPopup() const { return m_zoomPopup; }

protected:
    // Builds the view; the base gives an empty one.
    virtual QWidget* loadView() { return new QWidget; }
    // A popup of the rich-text editors' zoom steps for the setting key, showing the stored factor.
    platform::PopUpButton* makeZoomPopup(const QString& key);
    // The settings' value of key as archived colour data, as the colour settings are stored.
    static QVariant archivedColor(const QVariant& color);

private:
    QPointer<QWidget> m_view;
    QPointer<platform::PopUpButton> m_zoomPopup;
    QString m_zoomKey;
};
