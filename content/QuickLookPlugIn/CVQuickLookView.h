#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class CVImageDisplayView;
class CVItem;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

// The generic preview of a file no other viewer shows: text-like files as text, images as the picture,
// mail messages as their headers and text, anything else as its icon with name, kind and size.
class CVQuickLookView : public QWidget {
    Q_OBJECT

public:
    enum class Kind { None, Text, Image, MailMessage, Icon };
    // Text previews read at most this much of the file.
    static constexpr qint64 MaximumTextBytes = qint64(1024) * 1024;

    explicit CVQuickLookView(QWidget* parent = nullptr);
    ~CVQuickLookView() override;

    // Shows the preview of item's file (nothing for none).
    void setItem(CVItem* item);
    void setPath(const QString& path);
    void reloadPreview();
    void cancelPreview() {}

    Kind kind() const { return m_kind; }
    // The text shown (text and mail previews) or the icon view's caption.
    QString text() const;

    void highlightOccurrencesOfSearchString(const QString& string);
    void unhighlightSearchString();
    QString selectedText() const;

    bool canZoomActualSize() const { return m_kind == Kind::Text || m_kind == Kind::MailMessage; }
    bool canZoomIn() const { return canZoomActualSize(); }
    bool canZoomOut() const { return canZoomActualSize() && m_zoomSteps > -8; }
    Q_INVOKABLE void zoomActualSize(QObject* sender);
    Q_INVOKABLE void zoomIn(QObject* sender);
    Q_INVOKABLE void zoomOut(QObject* sender);

private:
    void showText(const QString& text);
    void showIcon();

    QString m_path;
    Kind m_kind = Kind::None;
    int m_zoomSteps = 0;
    QStackedWidget* m_stack = nullptr;
    QPlainTextEdit* m_textView = nullptr;
    CVImageDisplayView* m_imageView = nullptr;
    QWidget* m_iconView = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_captionLabel = nullptr;
};
