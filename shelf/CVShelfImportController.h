#pragma once

#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/view/View.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class CVGroup;
class CVImportInfo;
class CVLibrary;
class CVShelfController;

// The shelf's import options: for an import request that asks for them, the user names a single item,
// chooses the target group, sets label, rating, tags and comments (for items already created: for what was
// just imported), then imports (or saves) or cancels. Import commits the fields into the request, performs
// it and closes the shelf; Cancel closes the shelf and drops the request (a promised-file request's
// temporary files go with it). The group menu lists the library group, the plain groups and the folders
// with their children that take new items, indented by depth, and follows the library's groups; a target
// group deleted while the view is up is replaced by the library group. Each request gets freshly built
// fields. Main thread only.
class CVShelfImportController : public QObject {
    Q_OBJECT

public:
    CVShelfImportController();
    ~CVShelfImportController() override;

    void setShelfController(CVShelfController* controller) { m_shelfController = controller; }
    CVShelfController* shelfController() const { return m_shelfController; }

    std::shared_ptr<CVImportInfo> importInfo() const { return m_importInfo; }
    void setImportInfo(const std::shared_ptr<CVImportInfo>& info);

    platform::View* view();
    platform::View* loadingView();
    void startLoadingAnimation();
    void stopLoadingAnimation();
    // The tags field takes the keyboard.
    void beginDisplay();

    Q_INVOKABLE void import(QObject* sender);
    Q_INVOKABLE void cancel(QObject* sender);
    Q_INVOKABLE void setGroup(QObject* sender);
    Q_INVOKABLE void setLabel(QObject* sender);

    // What the view shows, for the request.
    bool showsNameField() const { return m_showsNameField; }
    QString titleText() const { return m_titleText; }
    QString importButtonTitle() const;
    bool importButtonEnabled() const;
    // The group menu's entries: title and indentation level, in order, and the one checked (-1: none).
    struct GroupEntry {
        QString title;
        int level = 0;
        CVGroup* group = nullptr;
        bool checked = false;
    };
    QList<GroupEntry> groupEntries() const { return m_groupEntries; }

    // The fields, for the user (and the tests) to fill.
    platform::TextField* nameField() const { return m_nameField; }
    platform::PopUpButton* groupPopup() const { return m_groupPopup; }
    platform::PopUpButton* labelPopup() const { return m_labelPopup; }
    platform::PopUpButton* ratingPopup() const { return m_ratingPopup; }
    platform::TextField* tagsField() const { return m_tagsField; }
    platform::TextField* commentsField() const { return m_commentsField; }
    platform::Button* importButton() const { return m_importButton; }
    // The tag names typed: separated by commas, trimmed, empty ones left out.
    static QStringList tagNamesFromString(const QString& text);

private:
    void buildView();
    void updateTitleField();
    void updateGroupPopup();
    void addGroup(CVGroup* group, int level);
    // The fields' values into the request.
    void commitEditing();
    void managedObjectContextDidSave(const QVariantMap& userInfo);

    CVShelfController* m_shelfController = nullptr;
    std::shared_ptr<CVImportInfo> m_importInfo;
    QPointer<platform::View> m_view;
    QPointer<platform::View> m_loadingView;
    QPointer<platform::ProgressIndicator> m_loadingProgress;
    QPointer<platform::TextField> m_titleField;
    QPointer<platform::TextField> m_nameField;
    QPointer<platform::PopUpButton> m_groupPopup;
    QPointer<platform::PopUpButton> m_labelPopup;
    QPointer<platform::PopUpButton> m_ratingPopup;
    QPointer<platform::TextField> m_tagsField;
    QPointer<platform::TextField> m_commentsField;
    QPointer<platform::Button> m_importButton;
    QPointer<platform::Button> m_cancelButton;
    bool m_showsNameField = false;
    QString m_titleText;
    QList<GroupEntry> m_groupEntries;
};
