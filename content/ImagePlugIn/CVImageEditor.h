#pragma once

#include "content/CVPlugInEditor.h"

#include <QImage>
#include <QPointer>

#include <memory>

#include "content/ImagePlugIn/CVImageDisplayView.h"
class QLabel;
class QStackedWidget;

namespace platform {
class FunctionObserver;
class ImageSaveOptions;
class ProgressIndicator;
} // namespace platform

inline const QString CVAnimateImagesKey = QStringLiteral("AnimateImages");

// The read-only viewer of an image item: the file is decoded on a background thread while a progress
// view spins, then shown scaled to fit; the last images decoded come back from the shared cache at once.
// A file that does not decode shows "Failed To Load Image". It never changes the file and has no zoom.
//
// Decoding runs on the global thread pool, scaled down past MaximumDecodedPixels, so a huge image is never
// whole in memory. Copies are saved through ImageSaveOptions; a failed write is said, not passed over.
class CVImageEditor : public CVPlugInEditor {
    Q_OBJECT

public:
    enum class State { Loading, Shown, Failed };
    // Images with more pixels than this are decoded scaled down to it, never at full size.
    static constexpr qint64 MaximumDecodedPixels = qint64(32) * 1024 * 1024;

    CVImageEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVImageEditor() override;

    QString nibName() const override { return QStringLiteral("ImageView"); }
    QWidget* initialFirstResponder() const override;
    bool saveItem() override { return true; }
    bool revertToSaved() override;

    // Save As: offered once an image is shown; the copy is written in the type and with the properties
    // chosen in the image save options (made once, from the item's file), and never changes the item.
    bool canExportFiles() const override;
    void prepareSavePanel(platform::SavePanel& panel) override;
    void saveAsSheetDidEnd(platform::SavePanel& panel, qint64 returnCode) override;
    platform::ImageSaveOptions* saveOptions() const { return m_saveOptions.get(); }

    State state() const { return m_state; }
    QImage image() const;
    CVImageDisplayView* imageView() const { return m_imageView; }
    QString errorMessage() const;

    // The image in the file at path, scaled down to at most maxPixels pixels while it decodes (the full
    // bitmap of a larger image is never made); null when the file is missing, damaged or no image. Any
    // thread.
    static QImage decodeImage(const QString& path, qint64 maxPixels = MaximumDecodedPixels);

Q_SIGNALS:
    // The decode finished, shown or failed.
    void imageLoadDidFinish();

protected:
    QWidget* loadView() override;

private:
    void startDecoding(bool showLoading);
    void imageDidLoad(const QString& path, const QImage& image);
    void imageDidFailToLoad(const QString& path);
    void showState(State state);
    QString itemPath() const;
    bool animationSetting() const;

    State m_state = State::Loading;
    QPointer<QStackedWidget> m_contentBox;
    QPointer<CVImageDisplayView> m_imageView;
    QPointer<platform::ProgressIndicator> m_progressIndicator;
    QPointer<QLabel> m_errorView;
    QWidget* m_loadingView = nullptr;
    // "AnimateImages": a change in the preferences starts or stops the animation at once.
    std::unique_ptr<platform::FunctionObserver> m_animateImagesObserver;
    std::unique_ptr<platform::ImageSaveOptions> m_saveOptions;
};
