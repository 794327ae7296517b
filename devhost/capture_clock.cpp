#include "devhost/capture_clock.h"

#include "devhost/vertical_blank.h"

#include <windows.h>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvalin::devhost {
namespace {

int64_t processorTime(HANDLE thread)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
        return 0;
    }
    const auto units = [](FILETIME time) {
        return static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
    };
    return units(kernel) + units(user);
}

// What the clock's threads have cost, the live ones and the ended ones.
class ProcessorAccount {
public:
    void join(HANDLE thread)
    {
        const std::lock_guard lock(mutex_);
        live_.push_back(thread);
    }

    void leave(HANDLE thread)
    {
        const std::lock_guard lock(mutex_);
        ended_ += processorTime(thread);
        std::erase(live_, thread);
    }

    int64_t total()
    {
        const std::lock_guard lock(mutex_);
        int64_t sum = ended_;
        for (const HANDLE thread : live_) {
            sum += processorTime(thread);
        }
        return sum;
    }

private:
    std::mutex mutex_;
    std::vector<HANDLE> live_;
    int64_t ended_ = 0;
};

ProcessorAccount& account()
{
    static ProcessorAccount& instance = *new ProcessorAccount; // outlives the clock's threads
    return instance;
}

// The calling thread counts in the account for as long as this lives.
class AccountedThread {
public:
    AccountedThread()
    {
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread_, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        account().join(thread_);
    }
    ~AccountedThread()
    {
        account().leave(thread_);
        CloseHandle(thread_);
    }
    AccountedThread(const AccountedThread&) = delete;
    AccountedThread& operator=(const AccountedThread&) = delete;

private:
    HANDLE thread_ = nullptr;
};

// At every blank the clock starts one round: every capture runs on its own thread, and
// once all have finished the clock's own clients run. The clock thread runs while
// there are clients and ends by itself when the last one is done; at the end of the
// process every thread is stopped and joined, so that no capture is half done while
// the process unloads.
class CaptureClock {
public:
    void addCapture(ClockClient client)
    {
        const std::lock_guard lock(mutex_);
        auto lane = std::make_unique<Lane>();
        Lane& added = *lane;
        added.client = std::move(client);
        added.round = round_; // it takes part from the next round on
        lanes_.push_back(std::move(lane));
        added.thread = std::thread([this, &added] { runLane(added); });
        startIfIdle();
    }

    void add(ClockClient client)
    {
        const std::lock_guard lock(mutex_);
        clients_.push_back(std::move(client));
        startIfIdle();
    }

    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        roundStarted_.notify_all();
        roundFinished_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        for (const std::unique_ptr<Lane>& lane : lanes_) {
            lane->thread.join();
        }
    }

private:
    struct Lane {
        ClockClient client;
        std::thread thread;
        uint64_t round = 0; // the last round it took part in
        bool ended = false;
    };

    void startIfIdle()
    {
        if (running_ || stopping_) {
            return;
        }
        if (thread_.joinable()) {
            thread_.join(); // it has left its loop already
        }
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }

    void runLane(Lane& lane)
    {
        const AccountedThread accounted;
        std::unique_lock lock(mutex_);
        for (;;) {
            roundStarted_.wait(lock, [&] { return stopping_ || round_ > lane.round; });
            if (stopping_) {
                return;
            }
            lane.round = round_;
            const int64_t blank = blank_;
            lock.unlock();
            const bool more = lane.client(blank);
            lock.lock();
            lane.ended = !more;
            --busy_;
            roundFinished_.notify_all();
            if (lane.ended) {
                return;
            }
        }
    }

    void run()
    {
        const AccountedThread accounted;
        for (;;) {
            const int64_t blank = waitForVerticalBlank();
            std::vector<std::unique_ptr<Lane>> ended;
            std::list<ClockClient> due;
            {
                std::unique_lock lock(mutex_);
                for (auto lane = lanes_.begin(); lane != lanes_.end();) {
                    if ((*lane)->ended) {
                        ended.push_back(std::move(*lane));
                        lane = lanes_.erase(lane);
                    } else {
                        ++lane;
                    }
                }
                if (stopping_ || (lanes_.empty() && clients_.empty())) {
                    running_ = false;
                    lock.unlock();
                    joinAll(ended);
                    return;
                }
                ++round_;
                blank_ = blank;
                busy_ = lanes_.size();
                roundStarted_.notify_all();
                roundFinished_.wait(lock, [&] { return stopping_ || busy_ == 0; });
                due.swap(clients_);
            }
            joinAll(ended);
            // Clients run without the lock: they may add others, or release the last
            // reference to their own object.
            due.remove_if([&](ClockClient& client) { return !client(blank); });
            const std::lock_guard lock(mutex_);
            clients_.splice(clients_.begin(), due);
        }
    }

    static void joinAll(std::vector<std::unique_ptr<Lane>>& lanes)
    {
        for (const std::unique_ptr<Lane>& lane : lanes) {
            lane->thread.join();
        }
    }

    std::mutex mutex_;
    std::condition_variable roundStarted_;
    std::condition_variable roundFinished_;
    std::list<std::unique_ptr<Lane>> lanes_;
    std::list<ClockClient> clients_;
    std::thread thread_;
    uint64_t round_ = 0;
    int64_t blank_ = 0;
    size_t busy_ = 0; // lanes of this round still running
    bool running_ = false;
    bool stopping_ = false;
};

// Never destroyed: clients may still be released after static destruction began.
CaptureClock& clock()
{
    static CaptureClock& instance = *new CaptureClock;
    return instance;
}

struct StopAtExit {
    ~StopAtExit() { clock().stop(); }
} stopAtExit;

} // namespace

void captureAtEveryVerticalBlank(ClockClient client)
{
    clock().addCapture(std::move(client));
}

void runAtEveryVerticalBlank(ClockClient client)
{
    clock().add(std::move(client));
}

int64_t clockThreadsProcessorTime()
{
    return account().total();
}

} // namespace orvalin::devhost
