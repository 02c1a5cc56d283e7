#pragma once

#include "shell/CVNewWebItemPanel.h"

#include <QPointer>
#include <QUrl>

// The sheet that makes a web-page PDF from a web address: the item holds the address and the smallest
// page size to lay the page out at until its editor prints the page the first time it is shown. Prefilled
// from the clipboard's web address; only http and https addresses are taken. The page size sits in an
// options box below a disclosure button; the sheet starts with it closed and the sizes at the settings
// "WebPDFMinWidth" and "WebPDFMinHeight".
class CVNewWebPDFPanel : public CVNewWebItemPanel {
    Q_OBJECT

public:
    CVNewWebPDFPanel();

    void showSheetOnWindow(platform::Window* window, CVGroup* group, DidEndHandler didEnd);
    void showSheetOnWindow(platform::Window* window, const QString& urlString, CVGroup* group, DidEndHandler didEnd);

    // An address typed without "://" is taken as an http address.
    static QString validatedUrlString(const QString& urlString);

    double minWidth() const { return m_minWidth; }
    void setMinWidth(double width);
    double minHeight() const { return m_minHeight; }
    void setMinHeight(double height);
    bool isExpanded() const { return m_isExpanded; }
    // Shows or hides the page-size options.
    Q_INVOKABLE void toggleOptions(QObject* sender);

    platform::TextField* minWidthField();
    platform::TextField* minHeightField();

protected:
    QPair<QString, QString> checkFields() const override;
    CVItem* makeItem() override;
    void takeFields() override;
    double optionsHeight() const override;
    void addOptions(platform::View* content, double y) override;

private:
    QUrl typedURL() const;

    double m_minWidth = 0;
    double m_minHeight = 0;
    bool m_isExpanded = true;
    bool m_sizesReadable = true;
    QPointer<platform::Button> m_moreOptionsButton;
    QPointer<platform::View> m_optionsBox;
    QPointer<platform::TextField> m_minWidthField;
    QPointer<platform::TextField> m_minHeightField;
};
