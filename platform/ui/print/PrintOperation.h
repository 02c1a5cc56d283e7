#pragma once

#include "platform/core/Error.h"
#include "platform/ui/print/PrintInfo.h"
#include "platform/ui/view/View.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

class Window;

// Prints a view: its pages (the view's own page rects when it knows them, else its bounds cut into
// page-sized pieces, top row first, left to right) on the print info's paper, each piece inside the
// margins at full size. The print panel, when shown, goes through the presenter; cancelling it prints
// nothing and reports failure without an error.
class PrintOperation {
public:
    static std::unique_ptr<PrintOperation> printOperationWithView(View* view,
                                                                  const PrintInfo& printInfo = PrintInfo::sharedPrintInfo());

    View* view() const { return m_view; }
    PrintInfo& printInfo() { return m_printInfo; }
    const PrintInfo& printInfo() const { return m_printInfo; }
    bool showsPrintPanel() const { return m_showsPrintPanel; }
    void setShowsPrintPanel(bool flag) { m_showsPrintPanel = flag; }
    // The job's name in the print queue: the view's window title when none is set.
    QString jobTitle() const;
    void setJobTitle(const QString& title) { m_jobTitle = title; }

    // The rects of the view printed on each page, in the view's coordinates.
    QList<QRectF> pageRects() const;

    // Runs the job now; false when the panel was cancelled or printing failed (then with an error).
    bool runOperation(Error* error = nullptr);
    // The same for a window: the panel is the window's, and done hears the outcome.
    void runOperationModalForWindow(Window* window, std::function<void(bool success)> done);

private:
    PrintOperation(View* view, const PrintInfo& printInfo);
    bool print(Error* error);

    QPointer<View> m_view;
    PrintInfo m_printInfo;
    bool m_showsPrintPanel = true;
    QString m_jobTitle;
};

} // namespace platform
