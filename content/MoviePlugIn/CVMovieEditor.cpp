/*
 * Plays an item's movie in a player view and fetches a poster frame for it in the background.
 * loadView, setItem and revertToSaved all lead to loadMovie, which replaces m_movie, attaches it
 * to the view and starts loadPosterFrame. Failures, whether returned by open or signalled later,
 * end in movieDidFail. The view is given a bare pointer to m_movie, so it is detached before the
 * movie is replaced or released.
 */
#include "content/MoviePlugIn/CVMovieEditor.h"

#include "model/CVItem.h"
#include "platform/core/BlockOperation.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/OperationQueue.h"
#include "platform/desktop/PictureDecoderProcess.h"
#include "util/LogLine.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace {

// Pixels per side of the poster frame shown in the player.
constexpr int PosterFrameSize = 1024;

// Poster frames are decoded one at a time for every movie editor: a decode left running by an editor
// that went away ends by itself within its time limit, its picture dropped.
platform::OperationQueue& posterQueue()
{
    // Made on first use and never deleted, so no destructor has to deal with a decode still
    // running at program exit.
    static platform::OperationQueue* queue = [] {
        auto* made = new platform::OperationQueue(QStringLiteral("CVMovieEditor poster frames"));
        made->setMaxConcurrentOperationCount(1);
        return made;
    }();
    return *queue;
}

} // namespace

CVMovieEditor::CVMovieEditor(CVItem* item, CVPlugIn* plugIn) : CVPlugInEditor(item, plugIn) {}

CVMovieEditor::~CVMovieEditor()
{
    // The decode is cancelled before the pending main-thread calls, and the view lets go of the
    // movie before m_movie is destroyed with the members.
    if (m_posterOperation)
        m_posterOperation->cancel();
    platform::MainThread::cancelPendingCalls(this);
    if (m_movieView)
        m_movieView->setMovie(nullptr);
}

QWidget* CVMovieEditor::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(nibName());
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    root->setPalette(palette);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    m_movieView = new platform::MoviePlayerView(showsVideo(), root);
    column->addWidget(m_movieView);
    if (item() && !item()->absoluteFilename().isEmpty())
        loadMovie();
    return root;
}

void CVMovieEditor::setItem(CVItem* item)
{
    CVPlugInEditor::setItem(item);
    if (m_movie)
        m_movie->stop();
    // Without a view nothing is loaded yet; loadView starts the movie itself when the item has a
    // file.
    if (!m_movieView)
        return;
    if (item && !item->absoluteFilename().isEmpty()) {
        loadMovie();
    } else {
        m_movieView->setMovie(nullptr);
        m_movie.reset();
    }
}

void CVMovieEditor::endDisplay()
{
    if (m_movie)
        m_movie->stop();
    CVPlugInEditor::endDisplay();
}

bool CVMovieEditor::revertToSaved()
{
    // A movie that does not open ends the revert here, and the base class is not told of it.
    if (!loadMovie())
        return false;
    return CVPlugInEditor::revertToSaved();
}

bool CVMovieEditor::loadMovie(QString* error)
{
    if (m_movieView) {
        m_movieView->setMovie(nullptr);
        m_movieView->setMessage(QString());
    }
    m_movie = std::make_unique<platform::Movie>();
    // Connected before open(), so a failure signalled while opening is heard as well.
    connect(m_movie.get(), &platform::Movie::failed, this, &CVMovieEditor::movieDidFail);
    const QString path = item() ? item()->absoluteFilename() : QString();
    if (!m_movie->open(path)) {
        // The text is copied out first, because the next line destroys the movie it comes from.
        const QString message = m_movie->errorString();
        m_movie.reset();
        movieDidFail(message);
        if (error)
            *error = message;
        return false;
    }
    // The media framework may have refused the file already, while opening.
    if (m_movieView)
        m_movieView->setMovie(m_movie.get());
    loadPosterFrame(path);
    return true;
}

void CVMovieEditor::loadPosterFrame(const QString& path)
{
    // Only the newest item's picture counts.
    const quint64 generation = ++*m_posterGeneration;
    if (m_posterOperation)
        m_posterOperation->cancel();
    m_posterOperation.reset();
    if (!m_movieView || !showsVideo())
        return;
    // Clears the previous movie's picture at once, since the new one may take a while or never
    // come.
    m_movieView->setPosterImage(QImage());
    // The weak pointer lets the block ask whether the editor's counter still exists without
    // keeping it alive.
    const std::weak_ptr<quint64> current = m_posterGeneration;
    m_posterOperation = posterQueue().addOperationWithBlock([this, path, generation, current] {
        // The operation may have waited behind another editor's decode, so a vanished editor is
        // noticed before a decoder process is started for it.
        if (current.expired())
            return;
        // Decoded by the decoder program, so a movie that crashes or hangs the media libraries costs
        // only the poster frame (and a log line).
        platform::PictureDecoder::Request request;
        request.kind = platform::PictureDecoder::Kind::Movie;
        request.path = QFileInfo(path).absoluteFilePath();
        request.size = PosterFrameSize;
        const std::optional<platform::PictureDecoderProcess::Answer> answer = platform::PictureDecoderProcess::decodeOnce(
            request, platform::PictureDecoderProcess::DefaultTimeLimitMs, platform::PictureDecoderProcess::DefaultAnswerLimit,
            platform::PictureDecoderProcess::Picture::Decoded);
        const QImage poster = answer ? answer->result.image : QImage();
        platform::MainThread::performLater(
            [this, poster, generation, current] {
                // m_movieView is read only after the lock succeeds and the number matches, because
                // this may be gone otherwise.
                const std::shared_ptr<quint64> shown = current.lock();
                if (shown && *shown == generation && m_movieView)
                    m_movieView->setPosterImage(poster);
            },
            this);
    });
}

void CVMovieEditor::movieDidFail(const QString& error)
{
    // Logged even without a view; the message on screen needs one.
    util::logLine(platform::formatString(failureLogTemplate(), error));
    if (!m_movieView)
        return;
    const QString name = item() ? QFileInfo(item()->absoluteFilename()).fileName() : QString();
    // Both values go in with one arg() call, so a "%2" inside a file name is not taken for a
    // placeholder.
    m_movieView->setMessage(platform::localizedString(QStringLiteral("\"%1\" cannot be played.\n%2")).arg(name, error));
}
