#pragma once

#include "platform/core/Object.h"
#include "platform/ui/pasteboard/DraggingDestination.h"

#include <QPointer>
#include <QRectF>
#include <QVariant>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class QMenuBar;
class QVBoxLayout;

class QKeySequence;

namespace platform {

class AnimationDelegate;
class Animator;
class Button;
class FieldEditor;
class MenuItem;
class Toolbar;
class ToolbarView;
class UndoManager;
class View;
class WindowController;
class WindowDelegate;

// A top-level window: a content view under an optional menu bar and toolbar. Frames are in screen points
// with the origin at the primary screen's bottom left, y up, and cover the window's client area (the
// window manager's decorations are not the program's). Window coordinates start at the window's bottom
// left. Key and main windows and the front-to-back order are the application's; sheets and modal runs go
// through the presenter and the application.
class Window : public QWidget, public Object, public DraggingDestination {
    Q_OBJECT

public:
    enum StyleMask : unsigned {
        Borderless = 0,
        Titled = 1 << 0,
        Closable = 1 << 1,
        Miniaturizable = 1 << 2,
        Resizable = 1 << 3,
        UtilityWindow = 1 << 4,
        TexturedBackground = 1 << 8,
        UnifiedTitleAndToolbar = 1 << 12,
        HUDWindow = 1 << 13,
    };
    enum Level { NormalLevel = 0, FloatingLevel = 3, ModalPanelLevel = 8, StatusLevel = 25 };
    enum class Edge { MinY, MaxY };
    using SheetHandler = std::function<void(Window* sheet, qint64 returnCode, const QVariant& contextInfo)>;

    static inline const QString DidBecomeKeyNotification = QStringLiteral("WindowDidBecomeKeyNotification");
    static inline const QString DidResignKeyNotification = QStringLiteral("WindowDidResignKeyNotification");
    static inline const QString DidBecomeMainNotification = QStringLiteral("WindowDidBecomeMainNotification");
    static inline const QString DidResignMainNotification = QStringLiteral("WindowDidResignMainNotification");
    static inline const QString WillCloseNotification = QStringLiteral("WindowWillCloseNotification");
    static inline const QString DidResizeNotification = QStringLiteral("WindowDidResizeNotification");
    static inline const QString DidMoveNotification = QStringLiteral("WindowDidMoveNotification");

    // contentRect in screen points; the content view gets a view of that size.
    explicit Window(const QRectF& contentRect = QRectF(0, 0, 480, 360),
                    unsigned styleMask = Titled | Closable | Miniaturizable | Resizable);
    ~Window() override;

    unsigned styleMask() const { return m_styleMask; }
    void setStyleMask(unsigned mask);
    int level() const { return m_level; }
    void setLevel(int level);
    bool isFloatingPanel() const { return m_level >= FloatingLevel; }
    // Panels (utility windows) are passed over by frontmost-window tests of document windows.
    virtual bool isPanel() const { return false; }
    int windowNumber() const { return m_windowNumber; }

    QString title() const { return windowTitle(); }
    void setTitle(const QString& title) { setWindowTitle(title); }

    View* contentView() const;
    // The window owns its content view; a replaced one is deleted.
    void setContentView(View* view);

    QRectF frame() const;
    // Animated, the window moves there over 0.2 seconds and the call returns when it has arrived (or the
    // animation was taken over).
    void setFrame(const QRectF& frame, bool display, bool animate = false);
    // Moves or resizes over duration seconds, then calls completion (finished is false when a newer frame
    // change took over).
    void animateToFrame(const QRectF& frame, double duration, std::function<void(bool finished)> completion = {});
    void setFrameOrigin(const QPointF& origin);
    // Opacity from 0 to 1; frame and alpha animate through the animator (see Animator).
    double alphaValue() const { return windowOpacity(); }
    void setAlphaValue(double alpha);
    Animator animator();
    // The operations a drag that starts in the window offers inside the program and outside it: every one
    // inside and copy outside unless overridden.
    virtual unsigned draggingSourceOperationMaskForLocal(bool local) const;
    AnimationDelegate* animationDelegate() const { return m_animationDelegate; }
    void setAnimationDelegate(AnimationDelegate* delegate) { m_animationDelegate = delegate; }
    class AnimationStep {
    public:
        explicit AnimationStep(Window* window);
        ~AnimationStep();
        AnimationStep(const AnimationStep&) = delete;
        AnimationStep& operator=(const AnimationStep&) = delete;

    private:
        Window* m_window;
        bool m_was;
    };
    void setContentSize(const QSizeF& size);
    void center();
    QRectF contentRectForFrameRect(const QRectF& frame) const;
    QRectF frameRectForContentRect(const QRectF& contentRect) const;
    QSizeF minSize() const { return m_minSize; }
    void setMinSize(const QSizeF& size);

    // Autosaved frames live in the user defaults under "NSWindow Frame <name>".
    bool setFrameAutosaveName(const QString& name);
    QString frameAutosaveName() const { return m_autosaveName; }
    void saveFrameUsingName(const QString& name) const;
    bool setFrameUsingName(const QString& name);
    static void removeFrameUsingName(const QString& name);
    QString stringWithSavedFrame() const;
    bool setFrameFromString(const QString& string);

    void makeKeyAndOrderFront(QObject* sender);
    void orderFront(QObject* sender);
    void orderOut(QObject* sender);
    void makeKeyWindow();
    void makeMainWindow();
    bool isKeyWindow() const;
    bool isMainWindow() const;
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;
    bool isOnScreen() const { return isVisible(); }

    // Asks the delegate (windowShouldClose) as the close button does, then closes.
    virtual void performClose(QObject* sender);
    // Closes without asking: will-close notice and delegate call, then ordered out.
    virtual void close();
    // The window's close button, the sender of a click on the title bar's close control.
    Button* closeButton();

    WindowDelegate* delegate() const { return m_delegate; }
    void setDelegate(WindowDelegate* delegate) { m_delegate = delegate; }
    WindowController* windowController() const;
    void setWindowController(WindowController* controller);

    // The focus widget (the field editor while a control is edited), else the window itself.
    QObject* firstResponder() const;
    bool makeFirstResponder(QObject* responder);
    // The first responder as a view; a field editor answers the control it edits.
    QWidget* firstResponderView() const;
    FieldEditor* fieldEditor(bool createWhenNeeded, QObject* client);
    // Ends the editing of client (or of whatever is edited, for null), committing the text.
    void endEditingFor(QObject* client);
    UndoManager* undoManager();
    void setUndoManager(UndoManager* manager) { m_undoManager = manager; }

    Toolbar* toolbar() const;
    void setToolbar(Toolbar* toolbar);
    Q_INVOKABLE void toggleToolbarShown(QObject* sender);
    // Shows the application's main menu as this window's menu bar (titled document windows do).
    void setShowsMainMenu(bool shows);
    QMenuBar* menuBar() const { return m_menuBar; }
    void updateMainMenu();

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    double contentBorderThicknessForEdge(Edge edge) const;
    void setContentBorderThickness(double thickness, Edge edge);
    bool hidesOnDeactivate() const { return m_hidesOnDeactivate; }
    void setHidesOnDeactivate(bool flag) { m_hidesOnDeactivate = flag; }

    // Sheets: one at a time, later ones wait. endSheet calls the handler; the sheet stays on screen until
    // it is ordered out, as the platform does.
    void beginSheet(Window* sheet, SheetHandler handler, const QVariant& contextInfo = QVariant());
    void endSheet(Window* sheet, qint64 returnCode);
    Window* attachedSheet() const;
    Window* sheetParent() const;
    bool isSheet() const;

    // Drawn under the content view: the background colour and the bottom bar.
    void paintEvent(QPaintEvent* event) override;

protected:
    const KeyValueAccessors* accessors() const override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void draggedTypesDidChange() override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The item of the program's main menu whose key equivalent is pressed, or null.
    static MenuItem* mainMenuItemWithShortcut(const QKeySequence& pressed);
    void changeEvent(QEvent* event) override;

private:
    friend class Application;
    struct PendingSheet {
        QPointer<Window> sheet;
        SheetHandler handler;
        QVariant contextInfo;
    };
    void applyStyle();
    // Lays the window out now, shown or not, so frames are right before the first show.
    void relayout();
    void attachNextSheet();
    double topExtraHeight() const;
    void frameChanged(bool moved);

    unsigned m_styleMask;
    int m_level = NormalLevel;
    int m_windowNumber;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_contentArea = nullptr;
    QWidget* m_toolbarHost = nullptr;
    QMenuBar* m_menuBar = nullptr;
    bool m_showsMainMenu = false;
    QPointer<View> m_contentView;
    WindowDelegate* m_delegate = nullptr;
    QPointer<WindowController> m_windowController;
    QPointer<Toolbar> m_toolbar;
    ToolbarView* m_toolbarView = nullptr;
    QPointer<FieldEditor> m_fieldEditor;
    QPointer<Button> m_closeButton;
    UndoManager* m_undoManager = nullptr;
    QString m_autosaveName;
    QSizeF m_minSize;
    QColor m_backgroundColor;
    double m_bottomBorder = 0.0;
    double m_topBorder = 0.0;
    bool m_hidesOnDeactivate = false;
    bool m_closing = false;
    QPointer<Window> m_attachedSheet;
    PendingSheet m_currentSheet;
    std::deque<PendingSheet> m_pendingSheets;
    QPointer<Window> m_sheetParent;
    bool m_inAnimationStep = false;
    AnimationDelegate* m_animationDelegate = nullptr;
};

} // namespace platform
