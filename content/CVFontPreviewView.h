#pragma once

#include "platform/ui/view/View.h"

#include <QColor>
#include <QFont>
#include <QString>

class CVFontPreviewView;

class CVFontPreviewViewDelegate {
public:
    virtual ~CVFontPreviewViewDelegate() = default;
    // The user chose font in the font panel for view.
    virtual void fontPreviewView(CVFontPreviewView* view, const QFont& font) {}
};

// A sample of a font setting: the font's name and size ("Sans 12.0") drawn in that font and a text colour
// on a background, centred. The font panel's choice comes here (showFontPanel, then changeFont), and the
// delegate is told of it. A name no installed font has shows the system font at the stored size. Its
// fontName, fontSize, textColor and backgroundColor are observable, for bindings to the settings.
class CVFontPreviewView : public platform::View {
    Q_OBJECT

public:
    explicit CVFontPreviewView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVFontPreviewView() override;

    CVFontPreviewViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVFontPreviewViewDelegate* delegate) { m_delegate = delegate; }
    QString fontName() const { return m_fontName; }
    void setFontName(const QString& name);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

    // The font drawn: the named one at the size, or the system font of that size when no font has the name.
    QFont shownFont() const;
    // What the sample says.
    QString sampleText() const;

    Q_INVOKABLE void showFontPanel(QObject* sender);
    // From the font manager: its choice applied to this view's font.
    Q_INVOKABLE void changeFont(QObject* sender);

    bool acceptsFirstResponder() const override { return true; }
    void drawRect(const QRectF& dirtyRect) override;

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    CVFontPreviewViewDelegate* m_delegate = nullptr;
    QString m_fontName;
    double m_fontSize = 12.0;
    QColor m_textColor;
    QColor m_backgroundColor;
};
