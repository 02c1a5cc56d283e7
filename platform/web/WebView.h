#pragma once

#include <QString>
#include <QWidget>

namespace platform {

// A view that shows a web page. This is the entry point the program's utilities call today; the page
// itself, and with it searchFor, arrive with the web engine. Until then a web view shows nothing and
// finds nothing.
class WebView : public QWidget {
    Q_OBJECT

public:
    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    // Finds the next occurrence of string in the page, selects it and scrolls it into view; true when
    // one was found. Does nothing and answers false while the view has no web engine behind it.
    virtual bool searchFor(const QString& string, bool forward, bool caseSensitive, bool wrap);
};

} // namespace platform
