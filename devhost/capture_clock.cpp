#include "devhost/capture_clock.h"

#include "devhost/vertical_blank.h"

#include <windows.h>

#include <list>
#include <mutex>
#include <thread>

namespace orvalin::devhost {
namespace {

// The thread runs while there are clients and ends by itself when the last one is
// done, so nothing is left to join when the process ends.
class CaptureClock {
public:
    void add(ClockClient client)
    {
        const std::lock_guard lock(mutex_);
        clients_.push_back(std::move(client));
        if (!running_) {
            running_ = true;
            std::thread([this] { run(); }).detach();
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
                if (clients_.empty()) {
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
    bool running_ = false;
};

CaptureClock& clock()
{
    static CaptureClock& instance = *new CaptureClock; // never destroyed: its thread may outlive main
    return instance;
}

} // namespace

void runAtEveryVerticalBlank(ClockClient client)
{
    clock().add(std::move(client));
}

} // namespace orvalin::devhost
