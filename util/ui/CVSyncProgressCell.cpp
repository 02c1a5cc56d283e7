/*
 * Collects numbered template images once, at construction, and steps through them one call at a
 * time, so the caller sets the pace of the animation.
 */
#include "util/ui/CVSyncProgressCell.h"

#include "util/ui/SourceListArtwork.h"

using namespace platform;

CVSyncProgressCell::CVSyncProgressCell()
{
    setBordered(false);
    setEnabled(true);
    setButtonType(ButtonType::MomentaryPushIn);
    setImagePosition(ImagePosition::ImageOnly);
    // Comes before the loop, which looks the frames up by name and stops at the first miss.
    SourceListArtwork::registerImages();
    for (int index = 1;; ++index) {
        Image frame = Image::imageNamed(QStringLiteral("SyncProgress%1").arg(index, 2, 10, QLatin1Char('0')));
        if (frame.isNull())
            break;
        frame.setTemplate(true);
        m_frames.append(frame);
    }
    if (!m_frames.isEmpty())
        setImage(m_frames.first());
}

std::unique_ptr<Cell> CVSyncProgressCell::copy() const { return std::unique_ptr<Cell>(new CVSyncProgressCell(*this)); }

void CVSyncProgressCell::animate()
{
    if (m_frames.isEmpty())
        return;
    m_frame = (m_frame + 1) % int(m_frames.size());
    setImage(m_frames.at(m_frame));
}
