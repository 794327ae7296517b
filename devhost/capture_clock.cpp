#include "devhost/capture_clock.h"

#include "devhost/vertical_blank.h"

#include <windows.h>

#include <list>
#include <mutex>
#include <thread>

namespace orvalin::devhost {
namespace {

// The thread runs while there are clients and ends by itself when the last one is
// done; at the end of the process it is stopped and joined, so that no capture is
// half done while the process unloads.
class CaptureClock {
public:
    void add(ClockClient client)
    {
        const std::lock_guard lock(mutex_);
        clients_.push_back(std::move(client));
        if (!running_ && !stopping_) {
            if (thread_.joinable()) {
                thread_.join(); // it has left its loop already
            }
            running_ = true;
            thread_ = std::thread([this] { run(); });
        }
    }

    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void run()
    {
        for (;;) {
            waitForVerticalBlank();
            std::list<ClockClient> due;
            {
                const std::lock_guard lock(mutex_);
                if (clients_.empty() || stopping_) {
                    running_ = false;
                    return;
                }
                due.swap(clients_);
            }
            // Clients run without the lock: they may add others, or release the last
            // reference to their own object.
            due.remove_if([](ClockClient& client) { return !client(); });
            const std::lock_guard lock(mutex_);
            clients_.splice(clients_.begin(), due);
        }
    }

    std::mutex mutex_;
    std::list<ClockClient> clients_;
    std::thread thread_;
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

void runAtEveryVerticalBlank(ClockClient client)
{
    clock().add(std::move(client));
}

} // namespace orvalin::devhost
