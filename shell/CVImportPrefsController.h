#pragma once

#include "platform/desktop/KeyCombination.h"
#include "platform/ui/control/KeyComboRecorder.h"
#include "shell/CVPrefsViewController.h"

#include <functional>

namespace platform {
class HotKeyCenter;
class TextField;
}

// The Import pane: the import settings ("AutoImportFiles", "CVShelfShowOptionsForImports",
// "DefaultTextImportType", "DefaultFileImportAction", "ImportSpotlightComments", "ImportSpotlightKeywords",
// "ImportOpenMetaTags", "DefaultWebLinkDragAction", "DefaultWebTextImportType") and the import hot key.
//
// A combination recorded in the pane's recorder replaces the hot key "CVImportHotKey" at once: the old
// grab is let go first, the new one taken, and its key and modifiers stored under "CVImportHotKeyCombo"
// (the form the start-up reads). A combination the display will not grab (another program holds it, the
// keyboard has no such key) is refused with an alert, and the previous hot key is taken back. Clearing
// the recorder removes the hot key and the setting. Where the display gives no hot keys (Wayland, no X)
// the recorder is off and the pane says why.
//
// "Bookmarklets…" writes a page of bookmarklets (links that hand the page shown to the program as a
// bookmark, a web archive or a web PDF) into the program's temporary folder, worded for the default web
// browser, and opens it there.
class CVImportPrefsController : public CVPrefsViewController, public platform::KeyComboRecorderDelegate {
    Q_OBJECT

public:
    static inline const QString ImportHotKeyIdentifier = QStringLiteral("CVImportHotKey");
    static inline const QString ImportHotKeyComboKey = QStringLiteral("CVImportHotKeyCombo");

    // center: the hot-key center (null: the program's); activate: what the hot key does (null: the
    // application delegate's importHotKeyActivate).
    explicit CVImportPrefsController(platform::Window* prefsWindow, platform::HotKeyCenter* center = nullptr,
                                     std::function<void()> activate = {});
    ~CVImportPrefsController() override;
    using CVPrefsViewController::revertToInitialValues;

    QString nibName() const override { return QStringLiteral("ImportPrefs"); }
    QString identifier() const override { return QStringLiteral("ImportPrefs"); }
    QString prefsTitle() const override;
    QString helpAnchor() const override { return QStringLiteral("import_prefs"); }
    // Recording stops when the pane is left.
    bool endShowPrefs() override;
    void revertToInitialValues() override;

    // Opens the bookmarklets page: the default browser (the http handler) unless a page opener is set.
    Q_INVOKABLE void showBookmarklets(QObject* sender);
    // Opens page with the application of the given desktop id (empty: the default one).
    using PageOpener = std::function<bool(const QUrl& page, const QString& applicationIdentifier, platform::Error* error)>;
    void setPageOpener(PageOpener opener) { m_pageOpener = std::move(opener); }

    // The browser's name for the page: its desktop id lower-cased, without ".desktop".
    static QString bookmarkletsBrowserName(const QString& applicationIdentifier);
    // The page's template resource ("WebKitBookmarklets" or "BrowserBookmarklets") and instruction.
    static QString bookmarkletsTemplateName(const QString& browser);
    static QString bookmarkletsInstruction(const QString& browser);
    // Writes "<browser>.html" (and "Corvale.png", the program's icon, when missing) into folder; answers
    // the page's path, or empty with the reason.
    static QString writeBookmarkletsPage(const QString& browser, const QString& folder, platform::Error* error);

    void keyComboDidChange(platform::KeyComboRecorder* recorder, const platform::KeyCombo& combo) override;

    platform::KeyComboRecorder* hotKeyRecorder() const { return m_hotKeyRecorder; }
    // The text under the recorder: why hot keys are not available here, or empty.
    platform::TextField* hotKeyNote() const { return m_hotKeyNote; }

    // The stored combination as the recorder shows it, and back.
    static platform::KeyCombo keyComboForCombination(const platform::KeyCombination& combination);
    static platform::KeyCombination combinationForKeyCombo(const platform::KeyCombo& combo);

protected:
    QWidget* loadForm() override;
    void awakeFromNib() override;

private:
    platform::HotKeyCenter* center() const;
    bool registerCombination(const platform::KeyCombination& combination, platform::Error* error);

    platform::HotKeyCenter* m_center;
    std::function<void()> m_activate;
    QPointer<platform::KeyComboRecorder> m_hotKeyRecorder;
    QPointer<platform::TextField> m_hotKeyNote;
    PageOpener m_pageOpener;
};
