// Scripted changes of one dimmed window of another process, with the screen read at
// every vertical blank: a live resize (one drag that grows the window a step every
// blank, then shrinks it) and moves in one motion, back and forth. Per frame, the share
// of the client area (a grid of every 8th pixel, at the window's present place) that
// shows the pattern dimmed as it is now, bare (undimmed), black, or stale (a dimmed
// pattern that is not the window's present one: an old size, place or stretch); for
// the moves, also what is left at the old place. Then clicks into the dimmed window: how
// long after each press the window is raised above its overlay, and how long it stays
// there, with the hooks on the target's thread and with the poll alone.

#include "bench/target_changes.h"

#include "base/errors.h"
#include "base/handle.h"
#include "capture/overlay.h"
#include "capture/worker.h"
#include "devhost/devhost.h"
#include "devhost/vertical_blank.h"
#include "platform/platform.h"
#include "tests/helper_window/protocol.h"
#include "tests/support/graphics.h"
#include "tests/support/helper_window.h"
#include "tests/support/input.h"
#include "tests/support/output.h"
#include "tests/support/process.h"
#include "tests/support/window_image.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvalin {
namespace {

constexpr int gridStep = 8;
constexpr double intervalMs = 1000.0 / devhost::refreshRate;
constexpr uint32_t seed = 3;
constexpr RECT startPlace{200, 150, 840, 630}; // outer, 640 by 480
constexpr int resizeSteps = 30;
constexpr SIZE resizeStep{8, 6}; // per blank: 240 by 180 larger at the widest
constexpr int blanksBefore = 10;
constexpr int blanksAfter = 40;
constexpr POINT movedTo{1000, 420};
constexpr int moves = 6;
constexpr int blanksPerMove = 12;

constexpr EffectValues dimmed{.invert = false, .dimming = true, .tint = false, .dimLevel = 50, .tintAmount = 0,
                              .tintColor = defaultTintColor};

enum Seen { correct, bare, black, stale, other, kinds };
constexpr const char* kindNames[kinds] = {"dimmed", "bare", "black", "stale", "other"};

int channel(uint32_t pixel, int shift)
{
    return static_cast<int>(pixel >> shift & 0xFF);
}

bool around(int value, int wanted)
{
    return value >= wanted - 2 && value <= wanted + 2;
}

// The pattern's blue channel is 0x40 or 0xC0 in squares of 32 pixels; halved, 0x20 or 0x60.
Seen classify(uint32_t pixel, int x, int y)
{
    const uint32_t pattern = testing::pixelOf(helper::patternColor(x, y, seed));
    if (testing::channelDistance(pixel, (pattern >> 1) & 0x7F7F7Fu) <= 1) {
        return correct;
    }
    const int blue = channel(pixel, 0);
    if (around(blue, 0x40) || around(blue, 0xC0)) {
        return bare;
    }
    if (std::max({channel(pixel, 16), channel(pixel, 8), blue}) <= 8) {
        return black;
    }
    if (around(blue, 0x20) || around(blue, 0x60)) {
        return stale;
    }
    return other;
}

struct Shares {
    double of[kinds]{};
};

Shares sampleClient(const RECT& client)
{
    const testing::Image image = testing::screenshot(client);
    int counts[kinds]{};
    int total = 0;
    for (int y = gridStep / 2; y < image.height; y += gridStep) {
        for (int x = gridStep / 2; x < image.width; x += gridStep) {
            ++counts[classify(image.at(x, y), x, y)];
            ++total;
        }
    }
    Shares shares;
    for (int kind = 0; kind < kinds; ++kind) {
        shares.of[kind] = total ? 100.0 * counts[kind] / total : 0;
    }
    return shares;
}

// The share of the old place, outside the new client area, that still shows a dimmed pattern.
double leftBehind(const RECT& old, const RECT& now)
{
    const testing::Image image = testing::screenshot(old);
    int copies = 0;
    int total = 0;
    for (int y = gridStep / 2; y < image.height; y += gridStep) {
        for (int x = gridStep / 2; x < image.width; x += gridStep) {
            const POINT at{old.left + x, old.top + y};
            if (PtInRect(&now, at)) {
                continue;
            }
            const int blue = channel(image.at(x, y), 0);
            copies += around(blue, 0x20) || around(blue, 0x60) ? 1 : 0;
            ++total;
        }
    }
    return total ? 100.0 * copies / total : 0;
}

RECT overlayRect()
{
    RECT rect{};
    const HWND overlay = FindWindowW(overlayClassName, nullptr);
    if (overlay && IsWindowVisible(overlay)) {
        GetWindowRect(overlay, &rect);
    }
    return rect;
}

struct Frame {
    double ms; // since the first read
    RECT client;
    Shares shares;
    double oldPlace = -1; // the move only
    RECT overlay;         // the overlay window as the system has it, empty when hidden
    const char* phase;
};

// The helper window, dimmed by a worker of its own.
class DimmedWindow {
public:
    DimmedWindow() : helper_({.rect = startPlace, .patternSeed = seed})
    {
        target_.window = helper_.window();
        settings_.values = dimmed;
        worker_ = std::thread([this] {
            try {
                runCaptureWorker(target_, stopEvent_.get(), wakeEvent_.get(), displayEvent_.get(), settings_, nullptr);
            } catch (...) {
                error_ = std::current_exception();
            }
        });
    }
    ~DimmedWindow()
    {
        SetEvent(stopEvent_.get());
        worker_.join();
    }
    DimmedWindow(const DimmedWindow&) = delete;
    DimmedWindow& operator=(const DimmedWindow&) = delete;

    const testing::HelperWindow& helper() const { return helper_; }
    bool failed() const { return error_ != nullptr; }

private:
    testing::HelperWindow helper_;
    Target target_;
    EffectSettings settings_;
    UniqueHandle stopEvent_{checkWin32(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
    UniqueHandle wakeEvent_{checkWin32(CreateEventW(nullptr, FALSE, FALSE, nullptr))};
    UniqueHandle displayEvent_{checkWin32(CreateEventW(nullptr, FALSE, FALSE, nullptr))};
    std::exception_ptr error_;
    std::thread worker_;
};

// Until the whole client area shows dimmed for ten blanks in a row, within a generous bound.
bool waitUntilSteady(const DimmedWindow& window)
{
    const auto start = std::chrono::steady_clock::now();
    int inRow = 0;
    while (inRow < 10) {
        if (window.failed() || std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
            return false;
        }
        devhost::waitForVerticalBlank();
        const Shares shares = sampleClient(testing::clientOnScreen(window.helper().window()));
        inRow = shares.of[correct] >= 100.0 ? inRow + 1 : 0;
    }
    return true;
}

struct Step {
    const char* phase;
    std::function<void()> act; // done half an interval after the blank's read; may be empty
};

std::vector<Frame> runScript(const DimmedWindow& window, const std::vector<Step>& steps, bool watchOldPlace)
{
    const HWND target = window.helper().window();
    RECT oldPlace = testing::clientOnScreen(target); // before the latest move
    RECT lastRead = oldPlace;
    std::vector<Frame> frames;
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const int64_t half = frequency.QuadPart / devhost::refreshRate / 2;
    const int64_t first = devhost::waitForVerticalBlank();
    for (size_t i = 0; i < steps.size(); ++i) {
        const int64_t blank = i == 0 ? first : devhost::waitForVerticalBlank();
        const RECT client = testing::clientOnScreen(target);
        Frame frame{static_cast<double>(blank - first) * 1000.0 / static_cast<double>(frequency.QuadPart),
                    client, sampleClient(client), -1, overlayRect(), steps[i].phase};
        if (watchOldPlace) {
            if (client.left != lastRead.left || client.top != lastRead.top) {
                oldPlace = lastRead;
            }
            lastRead = client;
            frame.oldPlace = leftBehind(oldPlace, client);
        }
        frames.push_back(frame);
        if (steps[i].act) {
            // Half an interval after the blank, as far from the reads as can be.
            while (devhost::counterNow() < blank + half) {
                Sleep(1);
            }
            steps[i].act();
        }
    }
    return frames;
}

void printFrames(const std::vector<Frame>& frames)
{
    std::printf("  frame      ms  client             dimmed    bare   black   stale   other%s  overlay (from client)  phase\n",
                frames.front().oldPlace >= 0 ? "  old-place" : "");
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        std::printf("  %5zu %7.1f  %4ldx%-4ld at %4ld,%-4ld", i, f.ms, f.client.right - f.client.left,
                    f.client.bottom - f.client.top, f.client.left, f.client.top);
        for (const double share : f.shares.of) {
            std::printf(" %6.1f%%", share);
        }
        if (f.oldPlace >= 0) {
            std::printf("     %5.1f%%", f.oldPlace);
        }
        if (IsRectEmpty(&f.overlay)) {
            std::printf("  hidden        ");
        } else {
            std::printf("  %+4ld,%+-4ld %4ldx%-4ld", f.overlay.left - f.client.left, f.overlay.top - f.client.top,
                        f.overlay.right - f.overlay.left, f.overlay.bottom - f.overlay.top);
        }
        std::printf("  %s\n", f.phase);
    }
}

// Per kind: frames with any of it, its max and mean share, and its longest run of
// consecutive frames, in ms from the first such read to the first read without it.
void printSummary(const std::vector<Frame>& frames)
{
    const auto summarise = [&](const char* name, const std::function<double(const Frame&)>& share) {
        int with = 0;
        double max = 0;
        double sum = 0;
        double longest = 0;
        std::optional<double> runStart;
        for (size_t i = 0; i <= frames.size(); ++i) {
            const bool seen = i < frames.size() && share(frames[i]) > 0;
            if (seen) {
                ++with;
                max = std::max(max, share(frames[i]));
                if (!runStart) {
                    runStart = frames[i].ms;
                }
            } else if (runStart) {
                const double end = i < frames.size() ? frames[i].ms : frames.back().ms + intervalMs;
                longest = std::max(longest, end - *runStart);
                runStart.reset();
            }
            if (i < frames.size()) {
                sum += share(frames[i]);
            }
        }
        std::printf("  %-9s frames %3d of %zu, max %5.1f%%, mean %5.1f%%, longest run %6.1f ms\n", name, with,
                    frames.size(), max, sum / static_cast<double>(frames.size()), longest);
    };
    // A slow host misses blanks: the script's steps then come further apart too.
    const double span = frames.back().ms + intervalMs;
    std::printf("  reads     %zu in %.0f ms, %.0f blanks missed\n", frames.size(), span,
                span / intervalMs - static_cast<double>(frames.size()));
    for (const int kind : {bare, black, stale, other}) {
        summarise(kindNames[kind], [kind](const Frame& f) { return f.shares.of[kind]; });
    }
    if (frames.front().oldPlace >= 0) {
        summarise("old-place", [](const Frame& f) { return f.oldPlace; });
    }
}

size_t occurrences(const std::string& text, const char* part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::vector<Step> liveResize(const testing::HelperWindow& helper)
{
    std::vector<Step> steps(blanksBefore, Step{"before", {}});
    steps.back().act = [&helper] { helper.beginDrag(); };
    SIZE size{startPlace.right - startPlace.left, startPlace.bottom - startPlace.top};
    for (const int direction : {1, -1}) {
        for (int i = 0; i < resizeSteps; ++i) {
            size.cx += direction * resizeStep.cx;
            size.cy += direction * resizeStep.cy;
            steps.push_back({direction > 0 ? "growing" : "shrinking", [&helper, size] { helper.resize(size.cx, size.cy); }});
        }
    }
    steps.back().act = [&helper, size] {
        helper.resize(size.cx, size.cy);
        helper.endDrag();
    };
    steps.insert(steps.end(), blanksAfter, Step{"after", {}});
    return steps;
}

// Back and forth, a few times.
std::vector<Step> oneMotionMove(const testing::HelperWindow& helper)
{
    std::vector<Step> steps(blanksBefore, Step{"before", {}});
    for (int i = 0; i < moves; ++i) {
        const POINT to = i % 2 == 0 ? movedTo : POINT{startPlace.left, startPlace.top};
        steps.back().act = [&helper, to] { helper.move(to.x, to.y); };
        steps.insert(steps.end(), blanksPerMove, Step{i % 2 == 0 ? "moved there" : "moved back", {}});
    }
    return steps;
}

void runOne(const char* title, std::vector<Step> (*script)(const testing::HelperWindow&), bool watchOldPlace,
            bool trace)
{
    std::printf("== %s of a dimmed %ldx%ld window, the screen read every vertical blank\n", title,
                startPlace.right - startPlace.left, startPlace.bottom - startPlace.top);
    std::vector<Frame> frames;
    std::string log;
    bool steady = false;
    {
        testing::CapturedStream output(stdout);
        {
            const DimmedWindow window;
            steady = waitUntilSteady(window);
            if (steady) {
                frames = runScript(window, script(window.helper()), watchOldPlace);
            }
        }
        log = output.text();
    }
    if (!steady) {
        std::printf("  the window was never shown dimmed\n%s", log.c_str());
        return;
    }
    printFrames(frames);
    printSummary(frames);
    std::printf("  the loop wrote: %zu overlay placements, %zu pool, %zu bounds and %zu texture mismatches\n",
                occurrences(log, "Overlay bounds:"), occurrences(log, "reason=pool"),
                occurrences(log, "reason=bounds"), occurrences(log, "reason=texture"));
    if (trace) {
        std::printf("%s", log.c_str());
    }
}

constexpr int clicks = 20;

double msBetween(int64_t from, int64_t to)
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// When the overlay was last put into the z-order, and how often.
std::atomic<int64_t> restackedAt{0};
std::atomic<int> restacks{0};

BOOL WINAPI timedSetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    const BOOL placed = devhost::setWindowPos(window, insertAfter, x, y, width, height, flags);
    if (!(flags & SWP_NOZORDER) && testing::className(window) == overlayClassName) {
        restackedAt = devhost::counterNow();
        ++restacks;
    }
    return placed;
}

// The system refuses the two hooks, so that only the poll brings the overlay back.
HWINEVENTHOOK WINAPI refuseActivationHooks(DWORD eventMin, DWORD eventMax, HMODULE module, WINEVENTPROC callback,
                                           DWORD processId, DWORD threadId, DWORD flags)
{
    if (eventMin == EVENT_SYSTEM_FOREGROUND || eventMin == EVENT_OBJECT_REORDER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return devhost::setWinEventHook(eventMin, eventMax, module, callback, processId, threadId, flags);
}

// Polls with the host's shortest sleep, as the bench must not keep its server busy.
bool waitBriefly(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition()) {
            return true;
        }
        Sleep(1);
    }
    return false;
}

// A click raises the window above its overlay (the test display's window manager does
// it for the system); the time from the press to the overlay's next restack is the time
// the window shows bare, give or take the raise's own delay.
void runClicks(const char* title, bool hooks)
{
    std::printf("== Clicks into a dimmed %ldx%ld window, %s\n", startPlace.right - startPlace.left,
                startPlace.bottom - startPlace.top, title);
    platform::Table table = devhost::standInTable();
    table.setWindowPos = timedSetWindowPos;
    if (!hooks) {
        table.setWinEventHook = refuseActivationHooks;
    }
    platform::install(table);
    std::vector<double> times;
    int missed = 0;
    std::string log;
    bool steady = false;
    {
        testing::CapturedStream output(stdout);
        {
            const DimmedWindow window;
            const HWND target = window.helper().window();
            steady = waitUntilSteady(window);
            const auto overlayAbove = [target] {
                const HWND overlay = FindWindowW(overlayClassName, nullptr);
                return overlay && IsWindowVisible(overlay) && GetWindow(overlay, GW_HWNDNEXT) == target;
            };
            POINT point{300, 200};
            ClientToScreen(target, &point);
            for (int i = 0; steady && i < clicks; ++i) {
                if (!testing::movePointer(point) || !waitBriefly(overlayAbove)) {
                    ++missed;
                    continue;
                }
                const int before = restacks.load();
                const int64_t pressed = devhost::counterNow();
                testing::pressLeftButton();
                testing::releaseLeftButton();
                if (!waitBriefly([&] { return restacks.load() != before; })) {
                    ++missed;
                    continue;
                }
                times.push_back(msBetween(pressed, restackedAt.load()));
            }
        }
        log = output.text();
    }
    platform::install(devhost::standInTable());
    if (!steady) {
        std::printf("  the window was never shown dimmed\n%s", log.c_str());
        return;
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) {
        return times.empty() ? 0.0 : times[static_cast<size_t>(share * static_cast<double>(times.size() - 1))];
    };
    std::printf("  %zu clicks (%d missed): press to the overlay's restack median %.2f ms, 90th percentile %.2f ms, "
                "max %.2f ms\n",
                times.size(), missed, at(0.5), at(0.9), at(1.0));
    std::printf("  placements by cause: activation %zu, poll %zu, frame %zu, message %zu\n",
                occurrences(log, "placement cause=activation"), occurrences(log, "placement cause=poll"),
                occurrences(log, "placement cause=frame"), occurrences(log, "placement cause=message"));
}

} // namespace

void runTargetChanges(bool trace)
{
    runOne("Live resize", liveResize, false, trace);
    runOne("One-motion moves", oneMotionMove, true, trace);
    runClicks("with the hooks on its thread", true);
    runClicks("with the poll alone", false);
}

} // namespace orvalin
