/*
 * Shows the preview of one file at a time by switching pages in a stacked widget. A request for an
 * item or a path clears the last preview, raises a generation number and asks the preview manager
 * for data; the answer is matched by path and sent to the display for its type. Text, pictures and
 * PDFs appear at once, while movies and web pages keep the view loading until their own load
 * events arrive. Showing a display sets the kind and ends the loading state, and zooming,
 * searching and selection then follow that kind.
 */
#include "content/QuickLookPlugIn/CVQuickLookView.h"

#include "content/ImagePlugIn/CVImageDisplayView.h"
#include "content/QuickLookPlugIn/CVNoPreviewView.h"
#include "content/QuickLookPlugIn/CVQLWebContainerView.h"
#include "content/QuickLookPlugIn/CVQuickLookPreviewManager.h"
#include "model/CVItem.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/Uuid.h"
#include "platform/media/Movie.h"
#include "platform/ui/app/Application.h"
#include "platform/media/MoviePlayerView.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFView.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentBridge.h"
#include "platform/text/TextDocumentIO.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/web/WebArchive.h"
#include "platform/web/WebDelegates.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebView.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMimeDatabase>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextEdit>
#include <QVBoxLayout>

using Operation = CVQuickLookPreviewOperation;

namespace {

// A missing key gives an empty list, which callers take to mean a page without a header.
QVariantList headersOf(const QVariantMap& properties) { return properties.value(Operation::WebHeadersKey).toList(); }

} // namespace

// The web views' answers: page loads, clicked links (opened outside) and the context menu.
class CVQuickLookView::WebDelegate : public platform::WebFrameLoadDelegate,
                                     public platform::WebPolicyDelegate,
                                     public platform::WebUIDelegate {
public:
    // This runs from the view's initializer list, before the view has built its child widgets, so
    // it may store the view but not use its displays. The view is also the context of the
    // connection, which therefore ends with it.
    explicit WebDelegate(CVQuickLookView* view) : m_view(view)
    {
        m_setName.setText(platform::localizedString(QStringLiteral("Set Name to Selected Text")));
        QObject::connect(&m_setName, &QAction::triggered, m_view, [view] {
            platform::Application::sharedApplication().sendAction(QStringLiteral("setNameToSelectedText:"), nullptr, view);
        });
        m_separator.setSeparator(true);
    }
    // "Set Name to Selected Text", then the page's own copy items.
    QList<QAction*> contextMenuItemsForElement(platform::WebView*, const QList<QAction*>& defaultItems) override
    {
        QList<QAction*> items {&m_setName};
        for (QAction* item : defaultItems) {
            const int tag = item->data().toInt();
            if (tag != platform::WebMenuItemTagCopyLinkToClipboard && tag != platform::WebMenuItemTagCopy)
                continue;
            // The list has one entry only until the first copy item is kept, so the separator goes
            // in once and never stands last. Copy Link, Reload, Copy becomes Set Name, separator,
            // Copy Link, Copy; with no copy items the menu is Set Name alone.
            if (items.size() == 1)
                items.append(&m_separator);
            items.append(item);
        }
        return items;
    }
    void didFinishLoad(platform::WebView* view, platform::WebFrame* frame) override
    {
        // Frames inside a page also report here. Counting them would show the page before its main
        // frame has finished.
        if (frame && frame->isMainFrame())
            m_view->webPageDidLoad(view);
    }
    void didFailLoad(platform::WebView* view, const platform::Error&, platform::WebFrame* frame) override
    {
        // A failed load counts as finished. Otherwise the pending flag would stay set and the
        // spinner would run on, for instance when a message's header fails but its page loads.
        didFinishLoad(view, frame);
    }
    void didFailProvisionalLoad(platform::WebView* view, const platform::Error&, platform::WebFrame* frame) override
    {
        didFinishLoad(view, frame);
    }
    platform::WebPolicyDecision decidePolicyForNavigationAction(platform::WebView*, const platform::WebNavigationAction& action,
                                                                platform::WebFrame*) override
    {
        // A clicked link opens outside the program; the preview stays.
        if (action.type == platform::WebNavigationType::LinkClicked)
            return platform::WebPolicyDecision::IgnoreAndOpenElsewhere;
        // Navigation that is not a clicked link, such as a redirect, goes ahead inside the
        // preview.
        return platform::WebPolicyDecision::Use;
    }

private:
    // Not owned: the view owns this delegate and so outlives it.
    CVQuickLookView* m_view;
    // Both actions are members whose addresses go into each menu list, so whoever shows the menu
    // must not delete them.
    QAction m_setName;
    QAction m_separator;
};

// Builds every display except the movie and sound players, which showMovie adds when first needed.
CVQuickLookView::CVQuickLookView(QWidget* parent) : QWidget(parent), m_webDelegate(std::make_unique<WebDelegate>(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_contentBox = new QStackedWidget(this);
    column->addWidget(m_contentBox);

    m_loadingView = new QWidget(m_contentBox);
    auto* loadingLayout = new QVBoxLayout(m_loadingView);
    m_loadingProgress = new platform::ProgressIndicator(QRectF(0, 0, 32, 32), m_loadingView);
    m_loadingProgress->setStyle(platform::ProgressIndicator::Style::Spinning);
    m_loadingProgress->setIndeterminate(true);
    m_loadingProgress->setFixedSize(32, 32);
    loadingLayout->addWidget(m_loadingProgress, 0, Qt::AlignCenter);

    m_textView = new QTextEdit(m_contentBox);
    m_textView->setReadOnly(true);
    m_imageView = new CVImageDisplayView(m_contentBox);
    m_imageView->setAutoFillBackground(true);
    QPalette gray = m_imageView->palette();
    gray.setColor(QPalette::Window, Qt::gray);
    m_imageView->setPalette(gray);
    m_pdfView = new platform::PDFView(m_contentBox);
    m_pdfView->setAutoScales(true);

    m_webContainerScrollView = new CVQLWebScrollView(m_contentBox);
    m_webContainerView = m_webContainerScrollView->containerView();
    m_standaloneWebView = new platform::WebView(m_contentBox);
    m_standaloneWebView->setPreferencesIdentifier(QStringLiteral("CVQuickLookStandalone"));
    m_webContainerView->headerView()->setPreferencesIdentifier(QStringLiteral("CVQuickLook"));
    m_webContainerView->contentView()->setPreferencesIdentifier(QStringLiteral("CVQuickLook"));
    // One delegate serves all three web views; webPageDidLoad tells them apart by the pointer it
    // is given.
    for (platform::WebView* web : {m_standaloneWebView, m_webContainerView->headerView(), m_webContainerView->contentView()}) {
        web->setFrameLoadDelegate(m_webDelegate.get());
        web->setPolicyDelegate(m_webDelegate.get());
        web->setUIDelegate(m_webDelegate.get());
    }

    m_noPreviewScrollView = new CVNoPreviewScrollView(m_contentBox);
    m_noPreviewView = m_noPreviewScrollView->noPreviewView();

    // The casts give the braced list a single element type, which the loop needs. The loading page
    // goes in first, and a stacked widget makes its first page current, so that page stands there
    // before any request.
    for (QWidget* page : {m_loadingView, static_cast<QWidget*>(m_textView), static_cast<QWidget*>(m_imageView),
                          static_cast<QWidget*>(m_pdfView), static_cast<QWidget*>(m_webContainerScrollView),
                          static_cast<QWidget*>(m_standaloneWebView), static_cast<QWidget*>(m_noPreviewScrollView)})
        m_contentBox->addWidget(page);
}

CVQuickLookView::~CVQuickLookView()
{
    // The manager and the main-thread queue both know this object by its address, so requests are
    // cancelled here and queued calls at the end of the destructor.
    CVQuickLookPreviewManager::sharedManager().cancelPreviewsForDelegate(this);
    removeWebContentFolder();
    // The members, the web delegate among them, are destroyed before the QWidget base deletes the
    // child web views. Without this the web views would hold pointers to a dead delegate during
    // their own destruction.
    for (platform::WebView* web : {m_standaloneWebView, m_webContainerView->headerView(), m_webContainerView->contentView()}) {
        web->setFrameLoadDelegate(nullptr);
        web->setPolicyDelegate(nullptr);
        web->setUIDelegate(nullptr);
    }
    platform::MainThread::cancelPendingCalls(this);
}

// The item wins over the path. The result is also the key by which answers are matched to the
// current request, so both fields must be up to date before a load starts.
QString CVQuickLookView::shownPath() const { return m_item ? m_item->absoluteFilename() : m_path; }

void CVQuickLookView::setItem(CVItem* item)
{
    // The same item is skipped only while it is shown or loading. After a load is cancelled the
    // kind is None and nothing is loading, so setting the same item again starts a new load.
    if (!item || (item == m_item && (m_kind != Kind::None || m_loading)))
        return;
    // Kept as a plain pointer and read again when the answer arrives, so the item must stay alive
    // for as long as the view holds it.
    m_item = item;
    m_path.clear();
    removeWebContentFolder();
    startPreviewLoad();
}

void CVQuickLookView::setPath(const QString& path)
{
    if (path.isEmpty() || (!m_item && path == m_path && (m_kind != Kind::None || m_loading)))
        return;
    // The item has to go first: shownPath prefers it, and the load would otherwise ask for the old
    // item's file.
    m_item = nullptr;
    m_path = path;
    removeWebContentFolder();
    startPreviewLoad();
}

void CVQuickLookView::reloadPreview()
{
    // If a load was running, this already emits previewDidFinish for it, so listeners hear one
    // signal for the cancelled load and another for the new one.
    cancelPreview();
    if (m_item || !m_path.isEmpty())
        startPreviewLoad();
}

void CVQuickLookView::cancelPreview()
{
    // Remembered before the flag is cleared, because the signal at the end is sent only when a
    // load was really cut short. It comes last so that listeners find isLoading() false. The
    // delegate is not told about a cancelled load.
    const bool wasLoading = m_loading;
    CVQuickLookPreviewManager::sharedManager().cancelPreviewsForDelegate(this);
    // Makes the movie handlers of the cancelled load stale; clearing the web flag below does the
    // same for pages still loading.
    ++m_generation;
    m_loading = false;
    m_webPreviewPending = false;
    m_loadingProgress->stopAnimation(nullptr);
    removeWebContentFolder();
    if (m_movie)
        m_movie->pause();
    // The view lets go of the document before the document is freed.
    m_pdfView->setPdfDocument(nullptr);
    m_pdfDocument.reset();
    // An emptied PDF no longer counts as shown, so zooming and searching leave it alone and the
    // same item can be loaded again. Other displays keep their kind and stay visible.
    if (m_kind == Kind::PDF)
        m_kind = Kind::None;
    if (wasLoading)
        Q_EMIT previewDidFinish();
}

void CVQuickLookView::removeWebContentFolder()
{
    // An empty path must stop here: QDir takes it for the working directory, which the next step
    // would delete with everything in it.
    if (m_webContentTemporaryPath.isEmpty())
        return;
    QDir(m_webContentTemporaryPath).removeRecursively();
    m_webContentTemporaryPath.clear();
    m_attachmentFiles.clear();
}

// Common start for items, paths and reloads. The item or path must already be set, and the old web
// folder already removed, since this method does not remove it.
void CVQuickLookView::startPreviewLoad()
{
    CVQuickLookPreviewManager::sharedManager().cancelPreviewsForDelegate(this);
    ++m_generation;
    m_webPreviewPending = false;
    if (m_movie) {
        // Both players drop the movie before it is destroyed, as they were given a plain pointer
        // to it.
        for (platform::MoviePlayerView* player : {m_movieView, m_soundView})
            if (player)
                player->setMovie(nullptr);
        m_movie.reset();
    }
    // While the kind is None, text(), selectedText() and the zoom checks answer as if nothing were
    // shown, even though the old contents are still in their widgets.
    m_kind = Kind::None;
    // No preview is ever made of an encrypted item, nor of the copy decrypted for viewing it.
    if (m_item && m_item->isEncrypted()) {
        // This path ends at once: the delegate call and previewDidFinish come before setItem
        // returns.
        showNoPreview();
        return;
    }
    // Set before the request goes out, so that the answer finds the view loading however soon it
    // comes.
    m_loading = true;
    m_contentBox->setCurrentWidget(m_loadingView);
    m_loadingProgress->startAnimation(nullptr);
    CVQuickLookPreviewManager::sharedManager().generatePreviewForFile(shownPath(), this);
}

// The common end of a successful load. The page, kind and loading flag are all set before the
// delegate and then the signal, so either listener can already ask for the new state. The delegate
// gets a null item when a plain path is shown.
void CVQuickLookView::showDisplay(QWidget* display, Kind kind)
{
    m_loadingProgress->stopAnimation(nullptr);
    m_contentBox->setCurrentWidget(display);
    m_kind = kind;
    m_loading = false;
    if (m_delegate)
        m_delegate->quickLookViewDidLoadPreviewForItem(this, m_item);
    Q_EMIT previewDidFinish();
}

void CVQuickLookView::showNoPreview()
{
    if (m_item)
        m_noPreviewView->setItem(m_item);
    else
        m_noPreviewView->setPath(m_path);
    // Since this goes through showDisplay, the delegate hears of a finished load, not a failed
    // one. That holds for encrypted items, for files the manager could not preview and for movies
    // that do not open.
    showDisplay(m_noPreviewScrollView, Kind::Icon);
}

void CVQuickLookView::previewOperationDidFailToLoadPreviewForFile(CVQuickLookPreviewOperation*, const QString& path)
{
    // An answer for a file that is no longer shown is dropped, so it cannot replace the newer
    // preview.
    if (path != shownPath())
        return;
    showNoPreview();
}

void CVQuickLookView::previewOperationDidLoadPreview(CVQuickLookPreviewOperation*, const QVariantMap& preview)
{
    if (preview.value(Operation::FilenameKey).toString() != shownPath())
        return;
    const QByteArray data = preview.value(Operation::DataKey).toByteArray();
    // Stored before the type is looked at, because showMovie, showHTMLPreviewWithData and
    // generatePreviewHTMLForData read their settings from here.
    m_properties = preview.value(Operation::PropertiesKey).toMap();
    m_previewType = preview.value(Operation::TypeKey).toString();
    try {
        if (m_previewType == Operation::AudioType || m_previewType == Operation::MovieType) {
            // The data is not used for movies and sounds: the player opens the file itself, and
            // the view is still loading when this returns.
            showMovie(m_previewType);
            return;
        }
        if (m_previewType == Operation::ImageType) {
            const QImage image = QImage::fromData(data);
            if (image.isNull())
                throw std::runtime_error("the picture cannot be decoded");
            m_imageView->setImage(image);
            showDisplay(m_imageView, Kind::Image);
            return;
        }
        if (m_previewType == Operation::RTFType) {
            platform::TextDocumentIO::ReadOptions options;
            options.documentType = platform::RTFTextDocumentType;
            platform::AttributedString text;
            if (!platform::TextDocumentIO::readData(data, options, &text))
                throw std::runtime_error("the rich text cannot be read");
            platform::TextDocumentBridge::toTextDocument(text, m_textView->document(),
                                                         platform::TextDocumentBridge::FontSizes::Shown);
            showDisplay(m_textView, Kind::Text);
            return;
        }
        if (m_previewType == Operation::PlainTextType) {
            // UTF-8 is the default, and a code other than Latin-1 is read as UTF-8 too.
            const int encoding = m_properties.value(Operation::StringEncodingKey, Operation::UTF8StringEncoding).toInt();
            QString text;
            if (encoding == Operation::ISOLatin1StringEncoding) {
                // Every byte is a character in Latin-1, so there is nothing to check on this
                // branch.
                text = QString::fromLatin1(data);
            } else {
                // Decoding replaces bad bytes, so encoding the result again shows whether anything
                // was lost. A lone byte E9 decodes to U+FFFD and comes back as EF BF BD, which
                // differs, so the text is emptied and an empty text display is shown.
                text = QString::fromUtf8(data);
                // Bytes that are not what the preview says they are show nothing rather than garbage.
                if (text.toUtf8() != data)
                    text.clear();
            }
            QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            fixed.setPointSize(10);
            m_textView->setCurrentFont(fixed);
            m_textView->document()->setDefaultFont(fixed);
            m_textView->setPlainText(text);
            showDisplay(m_textView, Kind::Text);
            return;
        }
        if (m_previewType == Operation::HTMLType) {
            showHTMLPreviewWithData(data);
            return;
        }
        if (m_previewType == Operation::PDFType) {
            // Held locally until it has loaded, so a document that cannot be read never reaches
            // the view.
            auto document = std::make_unique<platform::PDFDocument>();
            if (!document->loadData(data))
                throw std::runtime_error("the PDF document cannot be read");
            m_pdfDocument = std::move(document);
            m_pdfView->setPdfDocument(m_pdfDocument.get());
            showDisplay(m_pdfView, Kind::PDF);
            return;
        }
        // Lands in the handler below, like each other failure thrown while a display is being
        // built, the web archive's included.
        throw std::runtime_error("the preview's type is unknown");
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString(QStringLiteral("Exception when loading preview for file at path: %@\n\n%@"),
                                             shownPath(), QString::fromLocal8Bit(exception.what())));
        // Does the work of showNoPreview and showDisplay by hand, because the delegate must get
        // the failure call here instead of the load call. Listeners still get previewDidFinish.
        if (m_item)
            m_noPreviewView->setItem(m_item);
        else
            m_noPreviewView->setPath(m_path);
        m_loadingProgress->stopAnimation(nullptr);
        m_contentBox->setCurrentWidget(m_noPreviewScrollView);
        m_kind = Kind::Icon;
        m_loading = false;
        if (m_delegate)
            m_delegate->quickLookViewDidFailToLoadPreviewForItem(this, m_item);
        Q_EMIT previewDidFinish();
    }
}

void CVQuickLookView::showMovie(const QString& type)
{
    const bool sound = type == Operation::AudioType;
    m_movie = std::make_unique<platform::Movie>();
    // The players are made on first use: most previews never show one.
    platform::MoviePlayerView*& player = sound ? m_soundView : m_movieView;
    if (!player) {
        player = new platform::MoviePlayerView(!sound, m_contentBox);
        if (!sound) {
            player->setAutoFillBackground(true);
            QPalette gray = player->palette();
            gray.setColor(QPalette::Window, Qt::gray);
            player->setPalette(gray);
        }
        m_contentBox->addWidget(player);
    }
    // The movie's poster frame stands in the player until the movie plays.
    if (!sound)
        player->setPosterImage(QImage::fromData(m_properties.value(Operation::PosterFrameKey).toByteArray()));
    const QString path = shownPath();
    // The handlers compare this copy with the current number. If a movie starts at 5 and a new
    // request raises the number to 6, its late signals do nothing. The loading flag also shuts out
    // signals that come after the display is up.
    const quint64 generation = m_generation;
    const auto failed = [this, path](const QString& reason) {
        util::logLine(platform::formatString(QStringLiteral("Failed to open movie at path %@ for QuickLook preview: %@"),
                                             path, reason));
        // Only the players let go of the movie. The object itself stays until the next load, since
        // this can run inside its own failed signal, where the sender must not be destroyed.
        for (platform::MoviePlayerView* shown : {m_movieView, m_soundView})
            if (shown)
                shown->setMovie(nullptr);
        showNoPreview();
    };
    // Connected before open() is called, so a signal sent during opening is not missed. Capturing
    // the reference by copy stores the player's pointer, so nothing refers to this function's
    // locals later.
    connect(m_movie.get(), &platform::Movie::loaded, this, [this, generation, player, sound] {
        if (generation == m_generation && m_loading)
            showDisplay(player, sound ? Kind::Sound : Kind::Movie);
    });
    connect(m_movie.get(), &platform::Movie::failed, this, [this, generation, failed] {
        if (generation == m_generation && m_loading)
            failed(m_movie ? m_movie->errorString() : QString());
    });
    if (!m_movie->open(path)) {
        failed(m_movie->errorString());
        return;
    }
    player->setMovie(m_movie.get());
}

// Decodes the page, writes each attachment into the web folder, swaps its reference for the file's
// name and encodes the page again. The folder must exist and m_properties must belong to this
// preview.
QByteArray CVQuickLookView::generatePreviewHTMLForData(const QByteArray& data)
{
    const QString encodingName = m_properties.value(Operation::TextEncodingNameKey).toString();
    std::optional<QStringConverter::Encoding> encoding =
        encodingName.isEmpty() ? std::nullopt : QStringConverter::encodingForName(encodingName.toLatin1().constData());
    // A missing name, or one Qt does not know, means UTF-8.
    const QStringConverter::Encoding used = encoding.value_or(QStringConverter::Utf8);
    QStringDecoder decoder(used);
    QString text = decoder.decode(data);
    const QVariantMap attachments = m_properties.value(Operation::AttachmentsKey).toMap();
    for (auto it = attachments.constBegin(); it != attachments.constEnd(); ++it) {
        const QString identifier = it.key();
        const QVariantMap attachment = it.value().toMap();
        // Only the last part of the identifier is used, so "a/b/pic.png" becomes "pic.png" and no
        // folders come from it.
        QString name = HSExtensions::stringSanitizedForFileName(QFileInfo(identifier).fileName());
        if (name.isEmpty())
            continue;
        // The suffix comes from the MIME type only when the name has none: "img1" with image/png
        // is written as "img1.png", while "img1.dat" stays as it is.
        if (QFileInfo(name).suffix().isEmpty()) {
            const QMimeType type = QMimeDatabase().mimeTypeForName(attachment.value(Operation::MIMETypeKey).toString());
            if (type.isValid() && !type.preferredSuffix().isEmpty())
                name += QLatin1Char('.') + type.preferredSuffix();
        }
        // Two identifiers can end in the same name, such as "a/pic.png" and "b/pic.png"; the
        // second must not overwrite the first.
        name = HSExtensions::makeFilenameUniqueInDirectory(name, m_webContentTemporaryPath);
        const QString path = QDir(m_webContentTemporaryPath).filePath(name);
        // An attachment that fails this check or cannot be written is skipped, and its reference
        // stays in the page unchanged.
        if (!HSExtensions::isPathInsideFolder(path, m_webContentTemporaryPath))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(attachment.value(Operation::AttachmentDataKey).toByteArray()) < 0)
            continue;
        file.close();
        // The page reaches the file by its name beside it, through the stored-content scheme.
        const QString reference = QStringLiteral("cid:") + identifier;
        // The name is percent-encoded because it becomes a relative URL: "my pic.png" is written
        // into the page as "my%20pic.png". The file on disk keeps the plain name.
        text.replace(reference, QString::fromUtf8(QUrl::toPercentEncoding(name)));
        m_attachmentFiles.insert(reference, path);
    }
    // The same encoding as for reading, so the bytes still match what the page may declare about
    // itself.
    QStringEncoder encoder(used);
    return encoder.encode(text);
}

QString CVQuickLookView::substituteStyleSheetForPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // Only the file name counts: "/any/folder/mail.css" is looked up as ":/QLStylesheets/mail.css"
    // among the program's built-in resources.
    const QString replacement = QStringLiteral(":/QLStylesheets/") + QFileInfo(path).fileName();
    return QFileInfo::exists(replacement) ? replacement : QString();
}

void CVQuickLookView::showHTMLPreviewWithData(const QByteArray& data)
{
    // Needed besides the next call, which returns without clearing the map when there is no
    // folder.
    m_attachmentFiles.clear();
    removeWebContentFolder();
    const QString temporary = HSExtensions::temporaryDirectoryForApplication();
    // A new identifier for each preview keeps its files apart from those of earlier ones.
    const QString folder = temporary.isEmpty() ? QString() : QDir(temporary).filePath(platform::Uuid::createString());
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        util::logLine(platform::formatString(QStringLiteral("Unable to create temporary directory for web preview %@: %@"),
                                             shownPath(), folder));
        return;
    }
    m_webContentTemporaryPath = folder;
    // The flags are set before anything is loaded, so a page that finishes early is still counted.
    // Without headers the header flag starts false and the page alone decides.
    m_webPreviewPending = true;
    m_pagePending = true;
    m_headerPending = !headersOf(m_properties).isEmpty();
    const QVariantList headers = m_properties.value(Operation::WebHeadersKey).toList();
    platform::WebView* page = m_standaloneWebView;
    // Only the first header is used. With one, the container shows the header above the page;
    // without one, the standalone web view takes the page.
    if (!headers.isEmpty()) {
        const QVariantMap header = headers.first().toMap();
        m_webContainerView->setHeaderViewHidden(false);
        m_webContainerView->headerView()->mainFrame()->loadData(
            generatePreviewHTMLForData(header.value(Operation::AttachmentDataKey).toByteArray()),
            header.value(Operation::MIMETypeKey).toString(), header.value(Operation::TextEncodingNameKey).toString(),
            QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("header.html"))), folder);
        page = m_webContainerView->contentView();
    } else {
        // webPageDidLoad reads this hidden state to know which of the two layouts is loading, so
        // it must be set on both branches.
        m_webContainerView->setHeaderViewHidden(true);
    }
    // Stored pages run no plug-ins and no scripts whatever a preview asks: the stored-content scheme
    // serves them with both off.
    const QUrl displayUrl = QUrl::fromLocalFile(shownPath());
    if (m_properties.value(Operation::WebArchiveKey).toBool()) {
        platform::Error error;
        const platform::WebArchive archive = platform::WebArchive::fromData(data, &error);
        if (!archive.isValid())
            throw std::runtime_error("the web archive cannot be read");
        // An archive goes in as it is, without attachment files or rewritten references.
        page->mainFrame()->loadArchive(archive);
        return;
    }
    const QByteArray page_data = generatePreviewHTMLForData(data);
    // A page with attachments reaches them beside it in the preview folder; a page file without any, the
    // files of its own folder (its pictures, say). Nothing else on the disk.
    const bool attached = !m_attachmentFiles.isEmpty() || !m_properties.value(Operation::AttachmentsKey).toMap().isEmpty();
    // No preview.html is written here; the address only gives relative names their base, so
    // "img1.png" resolves inside the preview folder. For "/docs/a.html" without attachments the
    // base is that file and the served folder is "/docs".
    const QUrl baseUrl = attached ? QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("preview.html"))) : displayUrl;
    const QString servedFolder = attached ? folder : QFileInfo(shownPath()).absolutePath();
    page->mainFrame()->loadData(page_data, m_properties.value(Operation::MIMETypeKey, QStringLiteral("text/html")).toString(),
                                m_properties.value(Operation::TextEncodingNameKey).toString(), baseUrl, servedFolder);
}

void CVQuickLookView::webPageDidLoad(platform::WebView* view)
{
    // Loads that end after a cancel, or after the display is already up, are ignored.
    if (!m_webPreviewPending)
        return;
    const bool standalone = m_webContainerView->headerViewHidden();
    // For a message both views must report, in either order: if the header comes first, the page
    // flag still holds the display back until the content view finishes. A report from a view
    // outside the current layout changes neither flag.
    if (!standalone && view == m_webContainerView->headerView()) {
        m_headerPending = false;
    } else if (view == (standalone ? m_standaloneWebView : m_webContainerView->contentView())) {
        m_pagePending = false;
    }
    // The display changes once the page (and a header above it) has loaded.
    if (m_pagePending || (!standalone && m_headerPending))
        return;
    // Cleared before the display changes, so a later load in the same view does not announce the
    // preview again.
    m_webPreviewPending = false;
    if (!standalone)
        m_webContainerView->layoutSubviews();
    showDisplay(standalone ? static_cast<QWidget*>(m_standaloneWebView) : m_webContainerScrollView,
                standalone ? Kind::Web : Kind::MailMessage);
}

bool CVQuickLookView::webContentShown() const { return m_kind == Kind::Web || m_kind == Kind::MailMessage; }

platform::WebView* CVQuickLookView::shownPageWebView() const
{
    // For a message this is the page below the header. Callers take null to mean that no web page
    // is shown.
    if (m_kind == Kind::MailMessage)
        return m_webContainerView->contentView();
    if (m_kind == Kind::Web)
        return m_standaloneWebView;
    return nullptr;
}

QWidget* CVQuickLookView::currentDisplay() const { return m_contentBox->currentWidget(); }

QString CVQuickLookView::text() const
{
    // The no-preview display answers with its description; kinds without text give an empty
    // string.
    if (m_kind == Kind::Icon)
        return m_noPreviewView->descriptionString();
    return m_kind == Kind::Text ? m_textView->toPlainText() : QString();
}

// The last picture given to the image view, whatever is shown now; check kind() first.
QImage CVQuickLookView::image() const { return m_imageView->image(); }

bool CVQuickLookView::canZoomActualSize() const
{
    if (m_kind == Kind::PDF)
        return true;
    if (platform::WebView* web = shownPageWebView())
        return web->canMakeTextStandardSize();
    // Pictures, movies, sounds and the no-preview display cannot be zoomed.
    return m_kind == Kind::Text;
}

bool CVQuickLookView::canZoomIn() const
{
    if (m_kind == Kind::PDF)
        return m_pdfView->canZoomIn();
    if (platform::WebView* web = shownPageWebView())
        return web->canMakeTextLarger();
    return m_kind == Kind::Text;
}

bool CVQuickLookView::canZoomOut() const
{
    if (m_kind == Kind::PDF)
        return m_pdfView->canZoomOut();
    if (platform::WebView* web = shownPageWebView())
        return web->canMakeTextSmaller();
    // Each step takes one point off, so at 5 points one more step is allowed and at 4 there are
    // none.
    return m_kind == Kind::Text && m_textView->font().pointSizeF() > 4;
}

void CVQuickLookView::zoomActualSize(QObject*)
{
    if (m_kind == Kind::PDF)
        m_pdfView->setScaleFactor(1.0);
    else if (platform::WebView* web = shownPageWebView())
        web->makeTextStandardSize();
    else if (m_kind == Kind::Text)
        m_textView->setFont(QFont());
}

void CVQuickLookView::zoomIn(QObject*)
{
    if (m_kind == Kind::PDF)
        m_pdfView->zoomIn(nullptr);
    else if (platform::WebView* web = shownPageWebView())
        web->makeTextLarger();
    else if (m_kind == Kind::Text)
        m_textView->zoomIn(1);
}

void CVQuickLookView::zoomOut(QObject*)
{
    // Checked here too, so the lower limit holds even for callers that did not ask canZoomOut
    // first.
    if (!canZoomOut())
        return;
    if (m_kind == Kind::PDF)
        m_pdfView->zoomOut(nullptr);
    else if (platform::WebView* web = shownPageWebView())
        web->makeTextSmaller();
    else if (m_kind == Kind::Text)
        m_textView->zoomOut(1);
}

void CVQuickLookView::highlightOccurrencesOfSearchString(const QString& string)
{
    if (m_kind == Kind::Text) {
        // find() searches onward from the cursor, so going to the start makes each call select the
        // first match in the text.
        m_textView->moveCursor(QTextCursor::Start);
        m_textView->find(string);
    } else if (m_kind == Kind::PDF && m_pdfDocument) {
        // When nothing is found, the current selection stays as it was.
        if (const auto found = m_pdfDocument->findString(string))
            m_pdfView->setCurrentSelection(*found);
    } else if (webContentShown()) {
        if (m_kind == Kind::MailMessage)
            m_webContainerView->headerView()->findNext(string);
        // Never null here, since webContentShown accepts exactly the two kinds for which a web
        // view is returned.
        shownPageWebView()->findNext(string);
    }
}

void CVQuickLookView::unhighlightSearchString()
{
    // Every searchable display is cleared, whichever is shown. For the text the cursor also goes
    // back to the start.
    QTextCursor cursor = m_textView->textCursor();
    cursor.clearSelection();
    cursor.setPosition(0);
    m_textView->setTextCursor(cursor);
    for (platform::WebView* web : {m_standaloneWebView, m_webContainerView->headerView(), m_webContainerView->contentView()})
        web->clearSelection();
    m_pdfView->clearSelection();
}

QString CVQuickLookView::selectedText() const
{
    if (m_kind == Kind::Text) {
        // Qt separates paragraphs in a selection with U+2029 instead of a newline, so a selection
        // over several lines reaches the caller in that form.
        const QString selected = m_textView->textCursor().selectedText();
        // An empty selection becomes a null string, the same answer as for displays without
        // selectable text.
        return selected.isEmpty() ? QString() : selected;
    }
    if (m_kind == Kind::PDF)
        return m_pdfView->currentSelection().isEmpty() ? QString() : m_pdfView->currentSelection().text;
    // For a message only the page's selection is reported, not one made in the header.
    if (platform::WebView* web = shownPageWebView()) {
        const QString selected = web->selectedText();
        return selected.isEmpty() ? QString() : selected;
    }
    return QString();
}
