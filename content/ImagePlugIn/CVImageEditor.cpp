/*
 * Shows an image file through three stacked pages and writes copies of it. loadView builds the
 * pages, then takes the picture from CVImageCache or calls startDecoding, which decodes on a pool
 * thread and hands the result back to the main thread. There imageDidLoad or imageDidFailToLoad
 * picks the page through showState, and both emit imageLoadDidFinish. Saving takes two steps that
 * share m_saveOptions: prepareSavePanel makes them and saveAsSheetDidEnd writes with them.
 */
#include "content/ImagePlugIn/CVImageEditor.h"

#include "content/ImagePlugIn/CVImageCache.h"
#include "content/ImagePlugIn/CVImageDisplayView.h"
#include "model/CVItem.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileTypes.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/ImageSaveOptions.h"
#include "platform/ui/panel/SavePanel.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QLabel>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <cmath>

CVImageEditor::CVImageEditor(CVItem* item, CVPlugIn* plugIn) : CVPlugInEditor(item, plugIn) {}

CVImageEditor::~CVImageEditor()
{
    // The observer's function captures this, so it goes first, while the members it reads are
    // still whole.
    m_animateImagesObserver.reset();
}

// A revert decodes without leaving State::Shown, so the picture on view can still be exported
// until the new one arrives.
bool CVImageEditor::canExportFiles() const { return m_state == State::Shown && !image().isNull(); }

void CVImageEditor::prepareSavePanel(platform::SavePanel& panel)
{
    if (!m_saveOptions) {
        const QString path = itemPath();
        m_saveOptions = std::make_unique<platform::ImageSaveOptions>(
            platform::ImageSaveOptions::imagePropertiesOfFile(path), platform::FileTypes::identifierForFile(path));
    }
    m_saveOptions->addSaveOptionsAccessoryView(panel);
}

void CVImageEditor::saveAsSheetDidEnd(platform::SavePanel& panel, qint64 returnCode)
{
    // Without a prepareSavePanel call there are no options to write with, so that case ends like a
    // cancelled panel.
    if (returnCode != platform::SavePanel::OKButton || !m_saveOptions)
        return;
    const QString path = panel.URL().toLocalFile();
    platform::Error error;
    // A URL that names no local file gives an empty path; it skips the write and takes the same
    // alert as a failed one.
    if (path.isEmpty() || !platform::ImageSaveOptions::writeImage(image(), path, m_saveOptions->imageUTType(),
                                                                  m_saveOptions->imageProperties(), &error)) {
        // Said, not passed over: the user would otherwise look for a copy that is not there.
        platform::Alert alert;
        alert.setMessageText(platform::localizedString(QStringLiteral("The file could not be saved.")));
        alert.setInformativeText(
            platform::formatString(platform::localizedString(QStringLiteral("Failed to save the file to \"%@\".")), path));
        alert.addButtonWithTitle(platform::localizedString(QStringLiteral("OK")));
        alert.runModal();
        return;
    }
    // Set only after the write succeeded, because the attribute belongs to a file that must exist
    // by then.
    if (panel.isExtensionHidden()) {
        platform::FileAttributes hidden;
        hidden.extensionHidden = true;
        platform::FileManager::defaultManager().setAttributes(hidden, path);
    }
}

QWidget* CVImageEditor::initialFirstResponder() const { return m_imageView; }

QString CVImageEditor::itemPath() const { return item() ? item()->absoluteFilename() : QString(); }

bool CVImageEditor::animationSetting() const
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(CVAnimateImagesKey);
}

QImage CVImageEditor::image() const { return m_imageView ? m_imageView->image() : QImage(); }

QString CVImageEditor::errorMessage() const
{
    return m_state == State::Failed && m_errorView ? m_errorView->text() : QString();
}

QWidget* CVImageEditor::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(nibName());
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    palette.setColor(QPalette::WindowText, QColor(224, 224, 224));
    root->setPalette(palette);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    m_contentBox = new QStackedWidget(root);
    column->addWidget(m_contentBox);

    m_loadingView = new QWidget(m_contentBox);
    auto* loadingLayout = new QVBoxLayout(m_loadingView);
    m_progressIndicator = new platform::ProgressIndicator(QRectF(0, 0, 32, 32), m_loadingView);
    m_progressIndicator->setIndeterminate(true);
    m_progressIndicator->setFixedSize(32, 32);
    loadingLayout->addWidget(m_progressIndicator, 0, Qt::AlignCenter);
    m_imageView = new CVImageDisplayView(m_contentBox);
    m_errorView = new QLabel(platform::localizedString(QStringLiteral("Failed To Load Image")), m_contentBox);
    m_errorView->setAlignment(Qt::AlignCenter);
    m_contentBox->addWidget(m_loadingView);
    m_contentBox->addWidget(m_imageView);
    m_contentBox->addWidget(m_errorView);
    // No path is set yet, so this only stores the flag; the movie is made when setAnimationPath
    // runs after the image is known.
    m_imageView->setAnimates(animationSetting());
    m_animateImagesObserver = std::make_unique<platform::FunctionObserver>(
        &platform::UserDefaults::standardUserDefaults(), CVAnimateImagesKey, platform::ObservingOption::New,
        [this](const QString&, platform::Object*, const platform::KeyValueChange&) {
            // Settings may change on any thread; the view is the main thread's.
            QMetaObject::invokeMethod(this, [this] {
                if (m_imageView)
                    m_imageView->setAnimates(animationSetting());
            });
        });

    const QString path = itemPath();
    // A cache hit goes straight to State::Shown and emits no imageLoadDidFinish; only the decoding
    // branch ends in that signal.
    if (const std::optional<QImage> cached = CVImageCache::cachedImageWithFilename(path)) {
        m_imageView->setImage(*cached);
        m_imageView->setAnimationPath(path);
        showState(State::Shown);
    } else {
        startDecoding(true);
    }
    return root;
}

bool CVImageEditor::revertToSaved()
{
    // Before loadView has run there is nothing to refresh, as loadView reads the file itself. The
    // decode is not waited for: the result returned is the base class's, and a damaged file shows
    // up later as State::Failed.
    if (m_contentBox)
        startDecoding(false);
    return CVPlugInEditor::revertToSaved();
}

void CVImageEditor::startDecoding(bool showLoading)
{
    // With false, as on a revert, the present page stays in view until the decode ends, so no
    // progress view flashes in between.
    if (showLoading) {
        m_progressIndicator->startAnimation(nullptr);
        showState(State::Loading);
    }
    const QString path = itemPath();
    QPointer<CVImageEditor> editor(this);
    // The worker gets copies of the path and a guarded pointer, and decodeImage is static, so no
    // editor member is read on the pool thread. The application object, not the editor, receives
    // the result, which is why it arrives even when the editor is gone.
    QThreadPool::globalInstance()->start([editor, path] {
        const QImage image = decodeImage(path);
        // Back on the main thread; an editor closed meanwhile still leaves the image in the cache.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [editor, path, image] {
            if (image.isNull()) {
                if (editor)
                    editor->imageDidFailToLoad(path);
                return;
            }
            if (editor)
                editor->imageDidLoad(path, image);
            else
                CVImageCache::addCachedImage(image, path);
        });
    });
}

void CVImageEditor::imageDidLoad(const QString& path, const QImage& image)
{
    // The item may have moved to another file during the decode. The late picture is then kept out
    // of the view but still cached under the path it was read from.
    if (path == itemPath()) {
        m_imageView->setImage(image);
        m_imageView->setAnimationPath(path);
        showState(State::Shown);
    }
    CVImageCache::addCachedImage(image, path);
    Q_EMIT imageLoadDidFinish();
}

void CVImageEditor::imageDidFailToLoad(const QString& path)
{
    if (path == itemPath())
        showState(State::Failed);
    Q_EMIT imageLoadDidFinish();
}

void CVImageEditor::showState(State state)
{
    // The state and the visible page change together here, so state() matches what is on screen.
    // The pages must exist, so loadView has to come first.
    m_state = state;
    if (state != State::Loading)
        m_progressIndicator->stopAnimation(nullptr);
    m_contentBox->setCurrentWidget(state == State::Loading ? m_loadingView
                                   : state == State::Shown ? static_cast<QWidget*>(m_imageView)
                                                           : static_cast<QWidget*>(m_errorView));
}

QImage CVImageEditor::decodeImage(const QString& path, qint64 maxPixels)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // For 8000 by 8000 pixels, 64,000,000 against a limit of 33,554,432, the scale is about 0.724
    // and the image is read at 5792 by 5792, or 33,547,264 pixels. The product is taken in 64 bits
    // because two int sides could overflow, and max(1, ...) keeps the short side of a very thin
    // image from being cut to 0.
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels) {
        // Decoded straight to the smaller size: a huge image never exists whole in memory.
        const double scale = std::sqrt(double(maxPixels) / (double(size.width()) * size.height()));
        reader.setScaledSize(QSize(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale))));
    }
    return reader.read();
}
