#pragma once

#include "content/CVFindPanel.h"
#include "platform/text/TextRange.h"

#include <QColor>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QVariantMap>

#include <functional>
#include <vector>

class CVSpellingHighlighter;
class CVTextRuler;
class QMenu;

namespace platform {
class UndoManager;
}

// The marker of highlighted text, beside its background colour.
inline const QString CVHighlightTextAttributeName = QStringLiteral("CVHighlightTextAttribute");
// Posted when the highlight colour setting changes; views take the new colour for their next highlight.
inline const QString CVTextHighlightColorDidChangeNotification = QStringLiteral("CVTextHighlightColorDidChangeNotification");

class CVTextView;

// What a rich-text editor answers its text view.
class CVTextViewDelegate {
public:
    virtual ~CVTextViewDelegate() = default;
    // The attributes Remove Formatting gives the text back.
    virtual QVariantMap defaultAttributesForTextView(CVTextView* textView) = 0;
    // Pinch zoom: whether zooming in or out is possible at all, whether the magnification summed since
    // the last step is enough for one step, and the step itself. Without answers there is no pinch zoom.
    virtual bool textViewCanZoomIn(CVTextView* textView) { return false; }
    virtual bool textViewCanZoomOut(CVTextView* textView) { return false; }
    virtual bool textViewCanZoomByFactor(CVTextView* textView, double factor) { return false; }
    virtual void textViewZoomByFactor(CVTextView* textView, double factor) {}
    // An attachment was double-clicked; fileName is the name it is stored under (empty when it has none).
    virtual void textViewDoubleClickedAttachment(CVTextView* textView, const QString& fileName) {}
    // The file an attachment dragged out of the view stands for, or empty when it offers none.
    virtual QString textViewFileForAttachment(CVTextView* textView, const QString& fileName) { return QString(); }
};

// The text view of the rich-text editors, on Qt's rich-text editing: the highlighter pen, strikethrough
// as a toggle and Remove Formatting, each one undoable and named on the editor's undo manager, and a
// context menu with those and "Set Name to Selected Text". Main thread only.
//
// It answers the find panel: the shared panel searches it forward, in any case, wrapping at the end
// (performFindPanelAction, Ctrl+F).
//
// The highlighter sets a background plus the "CVHighlightTextAttribute" marker, colour from "HighlightColor";
// strikethrough and Remove Formatting (to its delegate's default attributes) change the document fragment by
// fragment through TextDocumentBridge. It zooms by scaling: at a factor other than 1 the text is laid out for
// the width the zoom leaves and drawn through a scaled painter; scroll ranges and mouse positions are mapped
// to view pixels, so the document's own sizes never change. It shows a CVTextRuler in its top viewport
// margin, underlines misspellings through CVSpellingHighlighter (layout formats only, never document edits),
// follows clicked web and mail links only, and passes pinch magnification and double-clicked attachments to
// its delegate. A text view that is hidden or destroyed closes the find panel it serves.
class CVTextView : public QTextEdit, public CVFindPanelDelegate {
    Q_OBJECT
    Q_PROPERTY(double scaleFactor READ scaleFactor WRITE setScaleFactor)
public:
    static inline const QString HighlightColorKey = QStringLiteral("HighlightColor");
    // A text holding more characters than this in a row without a blank is wrapped anywhere: the word wrap
    // looks for the run's end again on every line it lays out, in time that grows with the square of the
    // run's length (a megabyte without a blank held the program for minutes). Until the whole text is
    // replaced by one without such a run, the view keeps wrapping anywhere.
    static constexpr int LongestUnbrokenRun = 4096;


    explicit CVTextView(QWidget* parent = nullptr);
    ~CVTextView() override;

    void setTextViewDelegate(CVTextViewDelegate* delegate) { m_delegate = delegate; }
    // Where the commands register their undo; without one they cannot be undone.
    void setUndoManager(platform::UndoManager* undoManager) { m_undoManager = undoManager; }
    platform::UndoManager* undoManager() const { return m_undoManager; }

    // The attributes the highlighter applies: those set, else the highlight colour as background.
    QVariantMap highlightTextAttributes() const;
    void setHighlightTextAttributes(const QVariantMap& attributes) { m_highlightTextAttributes = attributes; }
    // The colour archived under "HighlightColor"; yellow when there is none.
    static QColor highlightColor();

    // Whether the highlighter and Remove Formatting apply: rich text with a selection.
    bool canHighlightOrRemoveFormatting() const;

    void highlightText();
    void strikethrough();
    void removeFormatting();

    // The context menu: "Set Name to Selected Text" (the action "setNameToSelectedText:" sent along the
    // responder chain, where the library window renames the item after the selection) and a separator, then for rich text "Highlight",
    // "Remove Formatting" and a separator, before the view's own items.
    QMenu* createContextMenu(const QPoint& position);

    // Find: the next occurrence after the selection, in any case, wrapping at the end; selected and
    // scrolled into view.
    bool findNextOccurrenceOfString(const QString& string);
    bool findPanelFindNextOccurrenceOfString(CVFindPanel* panel, const QString& string) override;
    // Makes this view the shared find panel's delegate and shows the panel.
    void performFindPanelAction();
    // Puts the selected text on the find pasteboard, for the next find.
    void useSelectionForFind();

    // Pinch zoom: magnifications add up until the delegate takes a step; the end of a gesture starts a
    // new sum.
    void magnify(double magnification);
    void endGesture();
    double gestureMagnification() const { return m_gestureMagnification; }

    // Zoom by scaling: the text is laid out for the view's width at this factor and drawn scaled, so
    // its own sizes never change (1.0 is actual size).
    double scaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(double factor);
    // The point of the document under a point of the viewport, and the other way round.
    QPointF documentPointForViewportPoint(const QPointF& point) const;

    // The ruler above the text: the current paragraph's indents and tabs.
    bool isRulerVisible() const;
    void setRulerVisible(bool visible);
    CVTextRuler* ruler() const { return m_ruler; }

    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);
    // The colour links are drawn in.
    QColor linkColor() const;
    void setLinkColor(const QColor& color);

    // Misspelled words underlined as they are typed.
    bool isContinuousSpellCheckingEnabled() const { return m_spelling != nullptr; }
    void setContinuousSpellCheckingEnabled(bool enabled);
    // The spelling guesses for the misspelled word at or after the insertion point: the word is selected
    // and a menu of guesses (with "Learn Spelling" and "Find Next") is offered. Null when the text
    // holds no misspelled word from there to its end (and from its start).
    QMenu* createGuessMenu();
    Q_INVOKABLE void showGuessPanel(QObject* sender);
    // Selects the next misspelled word after the insertion point, wrapping; false when there is none.
    bool selectNextMisspelledWord();

    // The link at a point of the viewport, or an empty URL.
    QUrl linkAtViewportPoint(const QPointF& point) const;
    // Opens a link that was clicked: web and mail links go to the desktop; any other kind (a local file,
    // a program) is refused, with a log line. False when nothing was opened.
    static bool openLink(const QUrl& url);

    // What a drag or copy of the selection carries: the text, and, for a single attachment whose file
    // the delegate names, that file as a file list.
    QMimeData* createMimeDataFromSelection() const override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void chooseWrapModeForChange(int position, int added);
    QTextOption::WrapMode m_wordWrapMode = QTextOption::WrapAtWordBoundaryOrAnywhere;
    struct FormatRun {
        int position;
        int length;
        QTextCharFormat format;
    };
    std::vector<FormatRun> formatsIn(const platform::TextRange& range) const;
    // Puts formats back, registering the way back to the ones replaced.
    void restoreFormats(const std::vector<FormatRun>& runs, const QString& actionName);
    // Changes the attributes of a range run by run, undoably.
    void changeAttributes(const platform::TextRange& range, const std::function<void(QVariantMap&)>& change,
                          std::vector<FormatRun>* replaced);
    void registerUndo(const std::vector<FormatRun>& replaced, const QString& actionName);
    QVariantMap attributesAt(int position) const;
    bool handleGesture(QEvent* event);
    bool isScaled() const { return m_scaleFactor != 1.0; }
    // Lays the text out for the width the zoom leaves and sets the scroll ranges in view pixels.
    void updateScaledGeometry();
    void ensureScaledCursorVisible();
    QMouseEvent mappedMouseEvent(QMouseEvent* event) const;
    void updateViewportMargins();
    platform::TextRange selectedRange() const;

    CVTextViewDelegate* m_delegate = nullptr;
    platform::UndoManager* m_undoManager = nullptr;
    QVariantMap m_highlightTextAttributes;
    double m_gestureMagnification = 0;
    double m_scaleFactor = 1.0;
    bool m_adjustingScrollBars = false;
    CVTextRuler* m_ruler = nullptr;
    CVSpellingHighlighter* m_spelling = nullptr;
    QPointF m_pressPosition;
};
