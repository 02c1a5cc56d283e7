#pragma once

#include "items/CVLandscapeView.h"
#include "items/CVPortraitView.h"
#include "items/CVTallInfoContainerView.h"
#include "platform/core/Object.h"
#include "platform/ui/app/MenuItemValidation.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class CVInfoController;
class CVItem;
class CVPlugInEditor;
class CVTallEditInfoController;
class CVWideEditInfoController;

namespace platform {
class FunctionObserver;
class MenuItem;
class UndoManager;
}

// The content of one item tab: the item's own content editor beside the tab's own info panel, tall at
// the side or wide below as "PreviewOrientation" says and shown while "InfoViewVisible" is on. The tab
// host drives the editor through it (display, save, revert, print, change count, undo manager). It
// reloads the editor when the item's file changed on disk, and puts another plug-in's editor in place
// when a rename gives the item another kind. Main thread only.
class CVItemEditController : public QObject, public platform::Object, public platform::MenuItemValidation {
    Q_OBJECT

public:
    static inline const QString IsItemEditedKey = QStringLiteral("isItemEdited");
    static inline const QString HasToolbarKey = QStringLiteral("hasToolbar");
    static inline const QString ChangeCountKey = QStringLiteral("changeCount");
    static inline const QString PreviewOrientationKey = QStringLiteral("PreviewOrientation");
    static inline const QString InfoViewVisibleKey = QStringLiteral("InfoViewVisible");

    explicit CVItemEditController(CVItem* item);
    ~CVItemEditController() override;

    // The tab's content view (the landscape view), which the tab view owns once it shows it.
    platform::View* editView() const;
    CVItem* item() const { return m_item; }
    CVPlugInEditor* pluginEditor() const { return m_pluginEditor.get(); }
    CVTallEditInfoController* tallInfoController() const { return m_tallInfoController.get(); }
    CVWideEditInfoController* wideInfoController() const { return m_wideInfoController.get(); }
    // The panel of the present orientation, which commits before saving.
    CVInfoController* infoController() const { return m_infoController; }
    CVLandscapeView* landscapeView() const { return m_landscapeView; }
    CVPortraitView* portraitView() const { return m_portraitView; }
    platform::View* editContainerView() const { return m_editContainerView; }
    CVTallInfoContainerView* tallInfoContainerView() const { return m_tallInfoContainerView; }
    platform::View* wideInfoContainerView() const { return m_wideInfoContainerView; }

    platform::Window* window() const { return m_window; }
    void setWindow(platform::Window* window);
    QVariantMap displayAttributes() const;
    void setDisplayAttributes(const QVariantMap& attributes);
    QWidget* initialFirstResponder() const;

    // The tab became active, or was left (the info panel's typing is committed first).
    void beginDisplay();
    void endDisplay();
    bool commitEditing();
    bool isItemEdited() const { return m_changeCount > 0; }
    qint64 changeCount() const { return m_changeCount; }
    void setChangeCount(qint64 count);
    bool hasToolbar() const;

    // Writes the edits: the info panel first, then the editor; without changes nothing is written.
    bool saveItem();
    Q_INVOKABLE void saveDocument(QObject* sender);
    Q_INVOKABLE void saveDocumentAs(QObject* sender);
    bool canSaveDocumentAs() const;
    // Asks on the window, then reverts the editor to the file.
    Q_INVOKABLE void revertDocumentToSaved(QObject* sender);
    Q_INVOKABLE void printDocument(QObject* sender);
    void printShowingPrintPanel(bool showPanel, std::function<void(bool printed)> done);
    // Drops the edits: the editor lets them go.
    void closeWithoutSave();
    bool validateMenuItem(platform::MenuItem* menuItem) override;
    // The file's name as the file manager shows it.
    QString displayName() const;

    platform::UndoManager* undoManager() const { return m_undoManager.get(); }
    void setUndoManager(std::shared_ptr<platform::UndoManager> undoManager);

    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    void buildViews();
    void setPluginEditor(std::unique_ptr<CVPlugInEditor> editor);
    void addEditorView();
    void previewOrientationDidChange();
    void infoViewVisibleDidChange();
    void itemAttributesDidChange(CVItem* item);
    void itemFilenameDidChange();
    static bool infoViewVisible();
    static qint64 previewOrientation();

    QPointer<CVLandscapeView> m_landscapeView;
    QPointer<CVPortraitView> m_portraitView;
    QPointer<platform::View> m_editContainerView;
    QPointer<CVTallInfoContainerView> m_tallInfoContainerView;
    QPointer<platform::View> m_wideInfoContainerView;
    CVItem* m_item = nullptr;
    std::shared_ptr<platform::UndoManager> m_undoManager;
    std::unique_ptr<CVPlugInEditor> m_pluginEditor;
    CVInfoController* m_infoController = nullptr;
    std::unique_ptr<CVTallEditInfoController> m_tallInfoController;
    std::unique_ptr<CVWideEditInfoController> m_wideInfoController;
    QPointer<platform::Window> m_window;
    qint64 m_changeCount = 0;
    std::unique_ptr<platform::FunctionObserver> m_changeCountObserver;
    std::unique_ptr<platform::FunctionObserver> m_orientationObserver;
    std::unique_ptr<platform::FunctionObserver> m_infoVisibleObserver;
};
