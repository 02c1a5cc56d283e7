#pragma once

#include "shell/CVPrefsViewController.h"

// The General pane: how items open, what new items do, web-page icon previews of bookmarks and whether
// item tabs save by themselves ("DefaultOpenItemsAction", "DefaultNewItemsAction", "EditNewItemNameInList",
// "GenerateWebThumbnails", "SaveTabbedItemsAutomatically").
class CVGeneralPrefsController : public CVPrefsViewController {
    Q_OBJECT

public:
    using CVPrefsViewController::CVPrefsViewController;
    using CVPrefsViewController::revertToInitialValues;

    QString nibName() const override { return QStringLiteral("GeneralPrefs"); }
    QString identifier() const override { return QStringLiteral("GeneralPrefs"); }
    QString prefsTitle() const override;
    QString helpAnchor() const override { return QStringLiteral("general_prefs"); }
    void revertToInitialValues() override;
    // The title of the icon-previews check box.
    static QString iconPreviewsButtonTitle();

protected:
    QWidget* loadForm() override;
};
