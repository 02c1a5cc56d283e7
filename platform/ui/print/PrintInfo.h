#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace platform {

// How pages are printed: paper size and margins in points, orientation, and where the job goes (a
// printer by name, the default one when empty, or a PDF file). One shared instance holds what the user
// last chose; an operation works on its own copy. New ones start with the locale's paper (Letter or A4)
// and margins of 72 points left and right, 90 top and bottom.
class PrintInfo {
public:
    enum class Orientation { Portrait, Landscape };

    PrintInfo();
    static PrintInfo& sharedPrintInfo();

    // The paper as it lies, in points (landscape swaps the sides).
    QSizeF paperSize() const;
    void setPaperSize(const QSizeF& size);
    Orientation orientation() const { return m_orientation; }
    void setOrientation(Orientation orientation) { m_orientation = orientation; }
    double leftMargin() const { return m_margins.left(); }
    double rightMargin() const { return m_margins.right(); }
    double topMargin() const { return m_margins.top(); }
    double bottomMargin() const { return m_margins.bottom(); }
    void setLeftMargin(double points) { m_margins.setLeft(points); }
    void setRightMargin(double points) { m_margins.setRight(points); }
    void setTopMargin(double points) { m_margins.setTop(points); }
    void setBottomMargin(double points) { m_margins.setBottom(points); }
    QMarginsF margins() const { return m_margins; }

    // The printable part of a page: the paper less its margins, at the origin.
    QRectF pageRect() const;

    QString printerName() const { return m_printerName; }
    void setPrinterName(const QString& name) { m_printerName = name; }
    // A job with an output file writes a PDF there instead of printing.
    QString outputFileName() const { return m_outputFileName; }
    void setOutputFileName(const QString& path) { m_outputFileName = path; }

private:
    QSizeF m_paperSize;
    QMarginsF m_margins;
    Orientation m_orientation = Orientation::Portrait;
    QString m_printerName;
    QString m_outputFileName;
};

} // namespace platform
