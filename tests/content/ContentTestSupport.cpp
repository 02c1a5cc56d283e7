/*
 * Builds a one-page PDF in memory and saves pictures of widgets for tests; the two functions share
 * no state.
 */
#include "tests/content/ContentTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPixmap>

QByteArray pdfWithInfo(const QString& creator, const QString& subject)
{
    QByteArray info = "<<";
    if (!creator.isEmpty())
        info += " /Creator (" + creator.toLatin1() + ")";
    if (!subject.isEmpty())
        info += " /Subject (" + subject.toLatin1() + ")";
    info += " >>";
    // The position in this list becomes the object number, so the order must match the references
    // inside the objects and in the trailer: catalog 1, page tree 2, page 3, information 4.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        info,
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype index = 0; index < objects.size(); ++index) {
        // Taken before the object is appended, so it marks the object's first byte; the first
        // offset is 9, the length of the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Padding keeps a table entry at the fixed 20 bytes that PDF asks for: offset 9 becomes
    // 0000000009.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

void saveEditorShot(QWidget* view, const QString& name)
{
    const QString folder = qEnvironmentVariable("CORVALE_EDITOR_SHOTS");
    if (folder.isEmpty() || !view)
        return;
    // Pages and frames are drawn by the views' own background work: let it land first.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    view->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
