#pragma once

#include "content/CVPlugInPrefsViewController.h"

#include <memory>
#include <vector>

namespace platform {
class FunctionObserver;
}

// The General sub-pane of the Previews preferences: the settings of every text view (links found while
// typing and their colour, the search highlight colour, spelling, grammar and the text substitutions).
// A change of "CheckForLinks" or "LinkColor" posts "CVLinkPrefsDidChangeNotification", of "HighlightColor"
// "CVTextHighlightColorDidChangeNotification", whoever makes it, so open text views follow.
class CVGeneralPlugInPrefsController : public CVPlugInPrefsViewController {
    Q_OBJECT

public:
    CVGeneralPlugInPrefsController();
    ~CVGeneralPlugInPrefsController() override;

    QString title() const override;
    QString nibName() const override { return QStringLiteral("GeneralPlugInPrefs"); }
    void revertToInitialValues() override;
    // The text substitutions are offered everywhere here.
    bool canUseTextSubstitutionFeatures() const { return true; }

protected:
    QWidget* loadView() override;

private:
    std::vector<std::unique_ptr<platform::FunctionObserver>> m_observers;
};
