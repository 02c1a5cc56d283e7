#pragma once

#include <QImage>
#include <QDateTime>
#include <QScrollArea>
#include <QTextDocument>
#include <QWidget>

#include <memory>

class CVItem;
class CVNoPreviewScrollView;

// What an item without a preview shows: its file's large icon beside its name (with the version of an
// application) and its kind, size and modification date. It keeps itself fitted to the visible part of
// its scroll view: never smaller than a small icon and a narrow column of text, and growing with the
// room there is; the icon shrinks in a narrow view so the text keeps its column.
class CVNoPreviewView : public QWidget {
    Q_OBJECT

public:
    static constexpr int CVNoPreviewImageDimension = 256;
    static constexpr int CVNoPreviewMinImageDimension = 128;
    static constexpr int CVNoPreviewMinBorder = 10;
    static constexpr int CVNoPreviewTextBorder = 10;
    static constexpr int CVNoPreviewMinTextWidth = 150;
    static constexpr int MinimumWidth = 2 * CVNoPreviewMinBorder + CVNoPreviewMinImageDimension + CVNoPreviewTextBorder +
                                        CVNoPreviewMinTextWidth;
    static constexpr int MinimumHeight = 2 * CVNoPreviewMinBorder + CVNoPreviewMinImageDimension;

    explicit CVNoPreviewView(QWidget* parent = nullptr);
    ~CVNoPreviewView() override;

    CVItem* item() const { return m_item; }
    void setItem(CVItem* item);
    // The facts of a file that is no item's (name, kind, size and date from the file itself).
    void setPath(const QString& path);

    QImage icon() const { return m_icon; }
    // The title and details as plain text, one line each.
    QString descriptionString() const;

    void layoutToVisibleArea();
    // The icon's side and the rectangles of icon and text for a view of width w and height h.
    struct Geometry {
        double imageSize = 0;
        QRectF iconRect;
        QRectF textRect;
    };
    Geometry geometryForSize(double w, double h) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void itemIconDidChange();
    void buildDescription(const QString& path, const QString& name, const QString& kind, const QString& size,
                          const QDateTime& modified);

    CVItem* m_item = nullptr;
    QImage m_icon;
    std::unique_ptr<QTextDocument> m_descriptionText;
    bool m_layingOut = false;
    bool m_readingIcon = false;
};

// The scroll view around the no-preview view; it fits the view again whenever it scrolls or resizes.
class CVNoPreviewScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit CVNoPreviewScrollView(QWidget* parent = nullptr);
    CVNoPreviewView* noPreviewView() const { return m_noPreviewView; }

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CVNoPreviewView* m_noPreviewView = nullptr;
};
