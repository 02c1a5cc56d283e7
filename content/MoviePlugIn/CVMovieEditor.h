#pragma once

#include "content/CVPlugInEditor.h"
#include "platform/media/Movie.h"
#include "platform/media/MoviePlayerView.h"

#include <QPointer>
#include <QtGlobal>

#include <memory>

// The read-only player of a movie item: it opens the item's file in the background, shows it with its
// playback controls, and stops playing whenever the item changes or the editor is no longer shown. Until
// the movie plays, its poster frame (decoded in the background) stands in its picture. A
// file that cannot be played logs "Failed to open movie: ..." and shows why in place of the player.
namespace platform {
class Operation;
}

class CVMovieEditor : public CVPlugInEditor {
    Q_OBJECT

public:
    CVMovieEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVMovieEditor() override;

    QString nibName() const override { return QStringLiteral("MovieView"); }
    QWidget* initialFirstResponder() const override { return m_movieView; }
    void setItem(CVItem* item) override;
    void endDisplay() override;
    bool revertToSaved() override;
    bool saveItem() override { return true; }

    platform::Movie* movie() const { return m_movie.get(); }
    platform::MoviePlayerView* movieView() const { return m_movieView; }

protected:
    QWidget* loadView() override;
    // The log line of a file that does not open; "%@" takes the error.
    virtual QString failureLogTemplate() const { return QStringLiteral("Failed to open movie: %@"); }
    virtual bool showsVideo() const { return true; }

private:
    bool loadMovie(QString* error = nullptr);
    void loadPosterFrame(const QString& path);
    void movieDidFail(const QString& error);

    std::unique_ptr<platform::Movie> m_movie;
    QPointer<platform::MoviePlayerView> m_movieView;
    // The poster frame being decoded, and what tells it the editor is still there to take it.
    std::shared_ptr<platform::Operation> m_posterOperation;
    std::shared_ptr<quint64> m_posterGeneration = std::make_shared<quint64>(0);
};
