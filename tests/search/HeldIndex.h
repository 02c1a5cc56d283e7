#pragma once

#include "platform/fulltext/SearchIndex.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace searchtest {

// Holds an index's lock on a thread of its own, as a long search or index job does, until released. The
// outer limit only ends a hung run; release() says whether it came
// before that limit, that is, whether nothing made to wait for the lock waited for it.
class HeldIndex {
public:
    explicit HeldIndex(const platform::SearchIndex& index)
    {
        m_holder = std::thread([this, &index] {
            index.performWhileLocked([this] {
                std::unique_lock lock(m_mutex);
                m_locked = true;
                m_changed.notify_all();
                m_releasedInTime = m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_released; });
            });
        });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_locked; });
    }
    ~HeldIndex() { release(); }
    HeldIndex(const HeldIndex&) = delete;
    HeldIndex& operator=(const HeldIndex&) = delete;

    // Lets go of the lock and waits for the holder to end; false if the holder had given up first.
    bool release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
            m_changed.notify_all();
        }
        if (m_holder.joinable())
            m_holder.join();
        return m_releasedInTime;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_locked = false;
    bool m_released = false;
    bool m_releasedInTime = false;
    std::thread m_holder;
};

} // namespace searchtest
