#pragma once

#include "platform/ui/cell/ButtonCell.h"

// The sync progress of the library row: a borderless image button showing one frame of the sync images
// ("SyncProgress01", "SyncProgress02", ... up to the first name that is missing); animate shows the next
// frame, and the first again after the last.
class CVSyncProgressCell : public platform::ButtonCell {
public:
    CVSyncProgressCell();
    std::unique_ptr<platform::Cell> copy() const override;

    void animate();
    int frameIndex() const { return m_frame; }
    int frameCount() const { return int(m_frames.size()); }

protected:
    CVSyncProgressCell(const CVSyncProgressCell& other) = default;

private:
    QList<platform::Image> m_frames;
    int m_frame = 0;
};
