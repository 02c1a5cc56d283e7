#include "content/QuickLookPlugIn/CVQuickLookView.h"

#include "content/ImagePlugIn/CVImageDisplayView.h"
#include "content/ImagePlugIn/CVImageEditor.h"
#include "content/QuickLookPlugIn/CVMailMessage.h"
#include "model/CVItem.h"
#include "platform/core/LocalizedString.h"
#include "util/CVDataSizeFormatter.h"
#include "util/FileManagerExtensions.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QStyle>
#include <QVBoxLayout>

namespace {

bool isMailMessage(const QString& path, const QMimeType& mime)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("eml") || suffix == QLatin1String("emlx") || mime.inherits(QStringLiteral("message/rfc822"));
}

bool isTextLike(const QMimeType& mime)
{
    return mime.inherits(QStringLiteral("text/plain"));
}

} // namespace

CVQuickLookView::CVQuickLookView(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);
    m_textView = new QPlainTextEdit(m_stack);
    m_textView->setReadOnly(true);
    m_imageView = new CVImageDisplayView(m_stack);
    m_iconView = new QWidget(m_stack);
    auto* iconColumn = new QVBoxLayout(m_iconView);
    iconColumn->addStretch(1);
    m_iconLabel = new QLabel(m_iconView);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    m_captionLabel = new QLabel(m_iconView);
    m_captionLabel->setAlignment(Qt::AlignCenter);
    iconColumn->addWidget(m_iconLabel);
    iconColumn->addWidget(m_captionLabel);
    iconColumn->addStretch(1);
    m_stack->addWidget(m_textView);
    m_stack->addWidget(m_imageView);
    m_stack->addWidget(m_iconView);
}

CVQuickLookView::~CVQuickLookView() = default;

void CVQuickLookView::setItem(CVItem* item) { setPath(item ? item->absoluteFilename() : QString()); }

void CVQuickLookView::setPath(const QString& path)
{
    m_path = path;
    reloadPreview();
}

void CVQuickLookView::reloadPreview()
{
    m_kind = Kind::None;
    m_imageView->setImage(QImage());
    m_textView->clear();
    const QFileInfo info(m_path);
    if (m_path.isEmpty())
        return;
    if (!info.isFile()) {
        showIcon();
        return;
    }
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    if (isMailMessage(m_path, mime)) {
        if (const std::optional<CVMailMessage> message = CVMailMessage::messageAtPath(m_path)) {
            QString shown;
            const auto header = [&](const char* name, const QString& value) {
                if (!value.isEmpty())
                    shown += platform::localizedString(QString::fromLatin1(name)) + QStringLiteral(": ") + value +
                             QLatin1Char('\n');
            };
            header("From", message->from);
            header("To", message->to);
            header("Cc", message->cc);
            header("Subject", message->subject);
            header("Date", message->date);
            showText(shown + QLatin1Char('\n') + message->text);
            m_kind = Kind::MailMessage;
            return;
        }
    }
    if (QImageReader(m_path).canRead()) {
        const QImage image = CVImageEditor::decodeImage(m_path);
        if (!image.isNull()) {
            m_imageView->setImage(image);
            m_stack->setCurrentWidget(m_imageView);
            m_kind = Kind::Image;
            return;
        }
    }
    if (isTextLike(mime)) {
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.read(MaximumTextBytes);
            QStringDecoder utf8(QStringDecoder::Utf8);
            QString text = utf8.decode(bytes);
            // Not UTF-8 (a cut at the limit aside): read it as Latin-1 rather than show replacement marks.
            if (utf8.hasError())
                text = QString::fromLatin1(bytes);
            showText(text);
            m_kind = Kind::Text;
            return;
        }
    }
    showIcon();
}

void CVQuickLookView::showText(const QString& text)
{
    m_textView->setPlainText(text);
    m_stack->setCurrentWidget(m_textView);
}

void CVQuickLookView::showIcon()
{
    const QFileInfo info(m_path);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    m_iconLabel->setPixmap(icon.pixmap(128, 128));
    QString kind = HSExtensions::kindStringForExtension(info.suffix().toLower());
    if (kind.isEmpty())
        kind = mime.comment();
    QStringList lines = {info.fileName(), kind};
    if (info.isFile())
        lines.append(CVDataSizeFormatter().stringForObjectValue(info.size()));
    else
        lines.append(platform::localizedString(QStringLiteral("The file cannot be found.")));
    m_captionLabel->setText(lines.join(QLatin1Char('\n')));
    m_stack->setCurrentWidget(m_iconView);
    m_kind = Kind::Icon;
}

QString CVQuickLookView::text() const
{
    return m_kind == Kind::Icon ? m_captionLabel->text() : m_textView->toPlainText();
}

void CVQuickLookView::highlightOccurrencesOfSearchString(const QString& string)
{
    if (m_kind != Kind::Text && m_kind != Kind::MailMessage)
        return;
    m_textView->moveCursor(QTextCursor::Start);
    m_textView->find(string);
}

void CVQuickLookView::unhighlightSearchString()
{
    QTextCursor cursor = m_textView->textCursor();
    cursor.clearSelection();
    m_textView->setTextCursor(cursor);
}

QString CVQuickLookView::selectedText() const
{
    return m_kind == Kind::Text || m_kind == Kind::MailMessage ? m_textView->textCursor().selectedText() : QString();
}

void CVQuickLookView::zoomActualSize(QObject*)
{
    m_textView->zoomOut(m_zoomSteps);
    m_zoomSteps = 0;
}

void CVQuickLookView::zoomIn(QObject*)
{
    m_textView->zoomIn(1);
    ++m_zoomSteps;
}

void CVQuickLookView::zoomOut(QObject*)
{
    if (!canZoomOut())
        return;
    m_textView->zoomOut(1);
    --m_zoomSteps;
}
