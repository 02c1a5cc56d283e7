#include "content/QuickLookPlugIn/CVQuickLookView.h"

#include "content/ImagePlugIn/CVImageDisplayView.h"
#include "content/ImagePlugIn/CVImageEditor.h"
#include "content/QuickLookPlugIn/CVMailMessage.h"
#include "model/CVItem.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/media/Movie.h"
#include "platform/media/MoviePlayerView.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFView.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "util/CVDataSizeFormatter.h"
#include "util/FileManagerExtensions.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

using Registered = platform::PreviewRegistry::Kind;

namespace {

// The first MaximumTextBytes of the file as text: UTF-8, else Latin-1 rather than replacement marks.
std::optional<QString> textPrefix(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(CVQuickLookView::MaximumTextBytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

} // namespace

CVQuickLookView::CVQuickLookView(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);
    m_loadingView = new QWidget(m_stack);
    auto* loadingLayout = new QVBoxLayout(m_loadingView);
    m_progressIndicator = new platform::ProgressIndicator(QRectF(0, 0, 32, 32), m_loadingView);
    m_progressIndicator->setStyle(platform::ProgressIndicator::Style::Spinning);
    m_progressIndicator->setIndeterminate(true);
    m_progressIndicator->setFixedSize(32, 32);
    loadingLayout->addWidget(m_progressIndicator, 0, Qt::AlignCenter);
    m_textView = new QPlainTextEdit(m_stack);
    m_textView->setReadOnly(true);
    m_imageView = new CVImageDisplayView(m_stack);
    m_pdfView = new platform::PDFView(m_stack);
    m_pdfView->setAutoScales(true);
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
    for (QWidget* page : {m_loadingView, static_cast<QWidget*>(m_textView), static_cast<QWidget*>(m_imageView),
                          static_cast<QWidget*>(m_pdfView), m_iconView})
        m_stack->addWidget(page);
}

CVQuickLookView::~CVQuickLookView()
{
    cancelPreview();
    platform::MainThread::cancelPendingCalls(this);
}

void CVQuickLookView::setItem(CVItem* item) { setPath(item ? item->absoluteFilename() : QString()); }

void CVQuickLookView::setPath(const QString& path)
{
    if (path == m_path && (m_kind != Kind::None || m_loading))
        return;
    m_path = path;
    reloadPreview();
}

void CVQuickLookView::clear()
{
    ++m_generation;
    m_loading = false;
    m_progressIndicator->stopAnimation(nullptr);
    m_kind = Kind::None;
    m_imageView->setImage(QImage());
    m_textView->clear();
    m_pdfView->setPdfDocument(nullptr);
    m_pdfDocument.reset();
    for (platform::MoviePlayerView* player : {m_movieView, m_soundView})
        if (player)
            player->setMovie(nullptr);
    m_movie.reset();
}

void CVQuickLookView::cancelPreview()
{
    const bool wasLoading = m_loading;
    if (m_movie)
        m_movie->stop();
    ++m_generation;
    m_loading = false;
    m_progressIndicator->stopAnimation(nullptr);
    m_pdfView->setPdfDocument(nullptr);
    m_pdfDocument.reset();
    if (m_kind == Kind::PDF)
        m_kind = Kind::None;
    if (wasLoading)
        Q_EMIT previewDidFinish();
}

void CVQuickLookView::showLoading()
{
    m_loading = true;
    m_progressIndicator->startAnimation(nullptr);
    m_stack->setCurrentWidget(m_loadingView);
}

void CVQuickLookView::finish(Kind kind)
{
    m_kind = kind;
    m_loading = false;
    m_progressIndicator->stopAnimation(nullptr);
    Q_EMIT previewDidFinish();
}

void CVQuickLookView::reloadPreview()
{
    clear();
    if (m_path.isEmpty())
        return;
    const quint64 generation = m_generation;
    const QString path = m_path;
    showLoading();
    QTimer::singleShot(s_previewTimeoutMs, this, [this, generation] {
        if (generation != m_generation || !m_loading)
            return;
        ++m_generation;
        showIcon();
        finish(Kind::Icon);
    });
    // Even telling the kind reads the file's first bytes: all of it happens on a worker.
    QPointer<CVQuickLookView> view(this);
    QThreadPool::globalInstance()->start([view, generation, path] {
        const Registered registered = platform::PreviewRegistry::sharedRegistry().previewKindForFile(path);
        const Preview preview = makePreview(path, registered);
        platform::MainThread::performLater(
            [view, generation, path, preview] {
                if (view)
                    view->previewDidArrive(generation, path, preview);
            },
            view.data());
    });
}

CVQuickLookView::Preview CVQuickLookView::makePreview(const QString& path, Registered registered)
{
    Preview preview;
    if (!QFileInfo(path).isFile())
        return preview;
    switch (registered) {
    case Registered::MailMessage:
        if (const std::optional<CVMailMessage> message = CVMailMessage::messageAtPath(path)) {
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
            preview.kind = Kind::MailMessage;
            preview.text = shown + QLatin1Char('\n') + message->text;
            return preview;
        }
        // Not a message after all: its text, never lost.
        [[fallthrough]];
    case Registered::Text:
    case Registered::WebContent:
        if (const std::optional<QString> text = textPrefix(path)) {
            preview.kind = Kind::Text;
            // A web page shows its text, not its markup; nothing it names is fetched.
            preview.text = registered == Registered::WebContent
                               ? QTextDocumentFragment::fromHtml(*text).toPlainText().remove(QChar::ObjectReplacementCharacter)
                               : *text;
        }
        return preview;
    case Registered::Image:
        preview.image = CVImageEditor::decodeImage(path);
        if (!preview.image.isNull())
            preview.kind = Kind::Image;
        return preview;
    case Registered::PDF:
        preview.kind = Kind::PDF;
        return preview;
    case Registered::Movie:
        preview.kind = Kind::Movie;
        return preview;
    case Registered::Sound:
        preview.kind = Kind::Sound;
        return preview;
    case Registered::NoPreview:
        return preview;
    }
    return preview;
}

void CVQuickLookView::previewDidArrive(quint64 generation, const QString& path, const Preview& preview)
{
    if (generation != m_generation || path != m_path)
        return;
    switch (preview.kind) {
    case Kind::Text:
    case Kind::MailMessage:
        showText(preview.text);
        finish(preview.kind);
        return;
    case Kind::Image:
        m_imageView->setImage(preview.image);
        m_stack->setCurrentWidget(m_imageView);
        finish(Kind::Image);
        return;
    case Kind::PDF:
        platform::PDFDocument::loadFileInBackground(
            path, this, [this, generation, path](std::unique_ptr<platform::PDFDocument> document) {
                pdfDidArrive(generation, path, std::move(document));
            });
        return;
    case Kind::Movie:
    case Kind::Sound:
        showMovie(preview.kind == Kind::Sound);
        return;
    case Kind::None:
    case Kind::Icon:
        showIcon();
        finish(Kind::Icon);
        return;
    }
}

void CVQuickLookView::pdfDidArrive(quint64 generation, const QString& path,
                                   std::unique_ptr<platform::PDFDocument> document)
{
    if (generation != m_generation || path != m_path)
        return;
    if (!document->isLoaded()) {
        showIcon();
        finish(Kind::Icon);
        return;
    }
    m_pdfDocument = std::move(document);
    m_pdfView->setPdfDocument(m_pdfDocument.get());
    m_stack->setCurrentWidget(m_pdfView);
    finish(Kind::PDF);
}

void CVQuickLookView::showMovie(bool sound)
{
    // The media framework opens the file in the background by itself; a file it refuses shows the icon.
    m_movie = std::make_unique<platform::Movie>();
    // The players are made on first use: most previews never show one.
    platform::MoviePlayerView*& player = sound ? m_soundView : m_movieView;
    if (!player) {
        player = new platform::MoviePlayerView(!sound, m_stack);
        m_stack->addWidget(player);
    }
    const quint64 generation = m_generation;
    connect(m_movie.get(), &platform::Movie::loaded, this, [this, generation, sound] {
        if (generation == m_generation)
            finish(sound ? Kind::Sound : Kind::Movie);
    });
    connect(m_movie.get(), &platform::Movie::failed, this, [this, generation] {
        if (generation != m_generation)
            return;
        for (platform::MoviePlayerView* shown : {m_movieView, m_soundView})
            if (shown)
                shown->setMovie(nullptr);
        showIcon();
        finish(Kind::Icon);
    });
    if (!m_movie->open(m_path)) {
        m_movie.reset();
        showIcon();
        finish(Kind::Icon);
        return;
    }
    player->setMovie(m_movie.get());
    m_stack->setCurrentWidget(player);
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
}

QString CVQuickLookView::text() const
{
    return m_kind == Kind::Icon ? m_captionLabel->text() : m_textView->toPlainText();
}

QImage CVQuickLookView::image() const { return m_imageView->image(); }

void CVQuickLookView::highlightOccurrencesOfSearchString(const QString& string)
{
    if (m_kind == Kind::PDF && m_pdfDocument) {
        if (const auto found = m_pdfDocument->findString(string))
            m_pdfView->setCurrentSelection(*found);
        return;
    }
    if (!isTextShown())
        return;
    m_textView->moveCursor(QTextCursor::Start);
    m_textView->find(string);
}

void CVQuickLookView::unhighlightSearchString()
{
    m_pdfView->clearSelection();
    QTextCursor cursor = m_textView->textCursor();
    cursor.clearSelection();
    m_textView->setTextCursor(cursor);
}

QString CVQuickLookView::selectedText() const
{
    if (m_kind == Kind::PDF)
        return m_pdfView->currentSelection().isEmpty() ? QString() : m_pdfView->currentSelection().text;
    return isTextShown() ? m_textView->textCursor().selectedText() : QString();
}

bool CVQuickLookView::canZoomActualSize() const { return isTextShown() || m_kind == Kind::PDF; }

bool CVQuickLookView::canZoomIn() const
{
    return m_kind == Kind::PDF ? m_pdfView->canZoomIn() : isTextShown();
}

bool CVQuickLookView::canZoomOut() const
{
    return m_kind == Kind::PDF ? m_pdfView->canZoomOut() : isTextShown() && m_zoomSteps > -8;
}

void CVQuickLookView::zoomActualSize(QObject*)
{
    if (m_kind == Kind::PDF) {
        m_pdfView->setScaleFactor(1.0);
        return;
    }
    m_textView->zoomOut(m_zoomSteps);
    m_zoomSteps = 0;
}

void CVQuickLookView::zoomIn(QObject*)
{
    if (m_kind == Kind::PDF) {
        m_pdfView->zoomIn(nullptr);
        return;
    }
    m_textView->zoomIn(1);
    ++m_zoomSteps;
}

void CVQuickLookView::zoomOut(QObject*)
{
    if (!canZoomOut())
        return;
    if (m_kind == Kind::PDF) {
        m_pdfView->zoomOut(nullptr);
        return;
    }
    m_textView->zoomOut(1);
    --m_zoomSteps;
}
