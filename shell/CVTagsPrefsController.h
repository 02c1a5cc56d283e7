#pragma once

#include "shell/CVPrefsViewController.h"

// The Tags pane: automatic tagging and how item tags are written into the files' tag attributes and
// comments. While an edit (the prefix, the counts) cannot be committed the pane cannot be left.
class CVTagsPrefsController : public CVPrefsViewController {
    Q_OBJECT

public:
    using CVPrefsViewController::CVPrefsViewController;
    using CVPrefsViewController::revertToInitialValues;

    QString nibName() const override { return QStringLiteral("TagsPrefs"); }
    QString identifier() const override { return QStringLiteral("TagsPrefs"); }
    QString prefsTitle() const override;
    QString helpAnchor() const override { return QStringLiteral("tags_prefs"); }
    // The field being edited gives up its text (written to its setting), then the defaults controller
    // commits what it holds.
    bool commitEditing();
    bool endShowPrefs() override { return commitEditing(); }
    void revertToInitialValues() override;

protected:
    QWidget* loadForm() override;
};
