#pragma once

#include "jobs/job_manager.hpp"

#include "kavo_ui/progress_panel.hpp"
#include "kavo_ui/widgets.hpp"

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace files::app {

class WindowHost;

// The window's jobs: long operations run off the window's thread, their progress cards, and the
// question before the window closes while some still run.
class WindowJobs {
public:
    struct Hooks {
        // A job's end was taken on the window's thread.
        std::function<void(jobs::JobId)> job_ended;
        // The cards changed: the keyboard focus may have to leave one that went away.
        std::function<void()> cards_changed;
    };
    WindowJobs(WindowHost& host, const kavo_ui::Clock::time_point& now, Hooks hooks);

    // Quick work that nothing running touches is done at once; anything else is queued.
    jobs::JobId start(std::string title, jobs::JobClaims claims, jobs::Work work, bool quick);
    // Takes the ends of finished jobs and updates the cards.
    void pump();
    // Tests and screenshots wait for every job to end.
    void wait();
    std::expected<void, std::string> cancel(jobs::JobId job);
    void refresh_progress();
    // Screenshots: progress cards shown at once, without their delay.
    void show_steady() { m_steady = true; refresh_progress(); }

    // Whether the window may close now; else the question is asked and the answer closes it.
    bool can_close();
    // The user confirmed closing while jobs run: they stop, then the window closes.
    void close_confirmed();
    bool close_was_confirmed() const { return m_close_confirmed; }
    // The question goes once the jobs it asked about have ended.
    void drop_close_question();

    jobs::JobManager& manager() { return m_manager; }
    const jobs::JobManager& manager() const { return m_manager; }
    kavo_ui::ProgressPanel& progress() { return m_progress; }
    const kavo_ui::ProgressPanel& progress() const { return m_progress; }

private:
    WindowHost& m_host;
    const kavo_ui::Clock::time_point& m_now;
    Hooks m_hooks;
    kavo_ui::ProgressPanel m_progress;
    bool m_steady = false;
    bool m_close_confirmed = false;
    // Last, so that it goes first: its workers are cancelled and joined before anything else of
    // the window is destroyed.
    jobs::JobManager m_manager;
};

}
