#pragma once

#include "content/CVPlugInEditor.h"
#include "content/core/CVPlugIn.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QFrame;

// The plug-in of encrypted item files: their seven formats give an encrypted item its item type, and its
// editor shows a locked item with View and Decrypt buttons. It keeps the base's answers otherwise.
class CVEncryptedItemPlugIn : public CVPlugIn {
public:
    static QString classIdentifier() { return QStringLiteral("com.halvern.CVEncryptedItemPlugIn"); }

    QString identifier() const override { return classIdentifier(); }
    Capabilities capabilities() const override { return EditorCapability; }
    CVPlugInFormatList supportedFileFormats() override;
    CVPlugInEditor* editorForItem(CVItem* item) override;

private:
    void createFormats();
    CVPlugInFormatList m_formats;
};

// The view of the encrypted-item editor: a box of its controls, kept centred on whole pixels.
class CVEncryptedItemView : public QWidget {
    Q_OBJECT

public:
    explicit CVEncryptedItemView(QWidget* parent = nullptr);
    QFrame* contentBox() const { return m_contentBox; }
    // Puts the box in the middle, coordinates rounded down.
    void resizeSubviewsWithOldSize();
    // Sizes a box laid out by its controls to them, in the fonts it is shown in: no narrower than
    // MinimumBoxWidth, no wider than MaximumBoxWidth (a long name wraps).
    void fitContentBox();
    static constexpr int MinimumBoxWidth = 280;
    static constexpr int MaximumBoxWidth = 420;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QFrame* m_contentBox = nullptr;
};

// The editor of an encrypted item. Its View and Decrypt buttons ask the program's encryption handler
// (installed by the shell, which owns the password panel, the viewing folder and the viewed passwords);
// without one the buttons are disabled.
class CVEncryptedItemEditor : public CVPlugInEditor {
    Q_OBJECT

public:
    enum class Action { View, Decrypt };
    using Handler = std::function<void(CVEncryptedItemEditor* editor, Action action)>;
    static void setHandler(Handler handler);

    using CVPlugInEditor::CVPlugInEditor;

    QString nibName() const override { return QStringLiteral("EncryptedItemView"); }
    // Nothing to save: the file is the encrypted one.
    bool saveItem() override { return true; }

    Q_INVOKABLE void viewItem(QObject* sender = nullptr);
    Q_INVOKABLE void decryptItem(QObject* sender = nullptr);

protected:
    QWidget* loadView() override;
};
