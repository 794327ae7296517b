// The soak: the dev-host program with N helper windows as its targets, driven by seeded
// random operations for a while, as a hostile and a heavy user would. Prints a row of
// the program's counts every 30 s; fails on a crash, a hang, an overlay left over a
// target that is off, removed or closed, a target that is on shown undimmed, a display
// stacked unlike Wine's z-order, counts that keep growing after the first minute, too
// many missed adds or lost clicks, or an unclean exit. Usage: orvalin-soak [--targets N] [--minutes M] [--seed S]

#include "base/handle.h"
#include "desktop/pickers.h"
#include "desktop/tint_presets.h"
#include "model/effects.h"
#include "model/overlay_class.h"
#include "tests/helper_window/protocol.h"
#include "tests/soak/main_window_driver.h"
#include "tests/soak/process_counts.h"
#include "tests/support/display_stacking.h"
#include "tests/support/graphics.h"
#include "tests/support/helper_window.h"
#include "tests/support/input.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cwchar>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalin::soak {
namespace {

using testing::HelperWindow;

constexpr wchar_t desktopClass[] = L"OrvalinDesktop";
constexpr wchar_t pickerClass[] = L"OrvalinRegionPicker";
constexpr DWORD answerBoundMs = 1000;
constexpr DWORD hangBoundMs = 15000; // no answer within this is a hang
constexpr DWORD stallBoundMs = 120000;
constexpr DWORD screenBoundMs = 20000; // a worker that starts behind Wine's one Direct3D lock
constexpr size_t lossPercent = 2; // of adds, and of clicks whose outcome is read
constexpr ULONGLONG rowPeriodMs = 30000;
constexpr ULONGLONG warmUpMs = 60000;
constexpr size_t trailLength = 40; // operations told in a failure's report
// The helpers live on the second monitor, clear of the main window on the first; one
// is added from the free part of the first, where nothing covers its title bar.
constexpr RECT helperArea{1920, 0, 3200, 1024};
constexpr POINT stagingPlace{760, 120};
constexpr POINT pointerPark{1700, 1050};

// The program's own log, away from the soak's console.
std::wstring programLog()
{
    return testing::siblingPath(L"orvalin-soak-program.log");
}

testing::LaunchOptions programLaunch()
{
    testing::LaunchOptions launch;
    launch.environment[L"ORVALIN_DIAGNOSTICS"] = programLog();
    return launch;
}

// What the screen showed, for a report.
void saveScreen(const wchar_t* name)
{
    const std::wstring picture = testing::siblingPath(name);
    testing::savePng(testing::screenshot({GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                          GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)}),
                     picture);
    std::printf("soak: the screen is in %ls\n", picture.c_str());
}

// Every thread's stack of every process, as Wine's debugger reads them, into a file for
// the report of a hang.
void saveBacktraces()
{
    const std::wstring path = testing::siblingPath(L"orvalin-soak-hang.txt");
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    const HANDLE opened = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return;
    }
    const UniqueHandle file(opened);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = file.get();
    std::wstring command = L"winedbg.exe --command \"bt all\"";
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &started)) {
        return;
    }
    const UniqueHandle debugger(started.hProcess);
    const UniqueHandle thread(started.hThread);
    WaitForSingleObject(debugger.get(), 120000);
    std::printf("soak: the stacks of every thread are in %ls\n", path.c_str());
}

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Settings {
    int targets = 10;
    double minutes = 30;
    uint32_t seed = 0;
};

Settings parseSettings(int argc, char** argv)
{
    Settings settings;
    settings.seed = static_cast<uint32_t>(GetTickCount64() ^ GetCurrentProcessId());
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--targets") {
            settings.targets = std::clamp(std::atoi(argv[i + 1]), 1, 12);
        } else if (option == "--minutes") {
            settings.minutes = std::atof(argv[i + 1]);
        } else if (option == "--seed") {
            settings.seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        }
    }
    return settings;
}

// One helper window, alive or closed, and what the soak did to it.
struct Helper {
    std::unique_ptr<HelperWindow> window;
    std::string title;
    std::string listedAs; // its title when it was added: the name of its row
    uint32_t patternSeed = 0;
    bool minimized = false;
    bool maximized = false;
    bool switchedOn = true; // its row's switch, as last read or clicked
    ULONGLONG hungUntil = 0;
};

struct Row {
    ULONGLONG at;
    ProcessCounts counts;
};

class Soak {
public:
    explicit Soak(const Settings& settings)
        : settings_(settings),
          random_(settings.seed),
          program_(testing::siblingPath(L"orvalin-devhost.exe"), programLaunch())
    {
    }

    int run();
    // What the soak expected to see and what it did last, for the report of a failure.
    void printTrail() const;

private:
    struct Operation {
        const char* name;
        void (Soak::*action)();
    };
    static const std::array<Operation, 18> operations;

    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    template <typename T>
    T& pick(std::vector<T>& values) { return values[static_cast<size_t>(uniform(0, static_cast<int>(values.size()) - 1))]; }

    void openHelper(Helper& helper);
    Helper* aliveHelper();
    void waitUntilAnswering(Helper& helper) const;
    void addAsTarget(Helper& helper);
    void missedAdd(const char* why);
    void note(const std::string& what);
    void noteHelper(const char* what, const Helper& helper);
    void checkProgram(const Operation& operation);
    void printRow(ULONGLONG now);
    void checkGrowth() const;
    void checkNoStaleOverlay();
    bool showTargetsUntil(const std::function<bool()>& condition);
    void syncRows();
    void checkRowsShown();
    void awaitInputHandled(const char* after);
    void readEffects(const EffectValues& wanted, bool clicked);
    std::string firstBarePoint();
    void checkScreen(const Operation& operation);
    void checkLosses() const;
    bool removeRow(int k);

    void move();
    void resize();
    void minimize();
    void restore();
    void maximize();
    void retitle();
    void repaint();
    void hang();
    void closeAndReopen();
    void heldDrag();
    void toggle();
    void removeAndReadd();
    void effectSwitch();
    void preset();
    void slider();
    void overlaySwitch();
    void pageChange();
    void readdOne();

    Settings settings_;
    std::mt19937 random_;
    testing::ChildProcess program_;
    std::unique_ptr<MainWindowDriver> desktop_;
    std::vector<Helper> helpers_;
    std::vector<Helper*> rows_; // the targets list, top down, as the soak knows it
    std::vector<Row> history_;
    size_t operationCount_ = 0;
    size_t lateAnswers_ = 0;
    DWORD longestAnswer_ = 0;
    size_t adds_ = 0;
    size_t missedAdds_ = 0;
    size_t clicks_ = 0; // clicks whose outcome is read: remove buttons, switches, the effects' reset
    size_t lostClicks_ = 0;
    EffectValues effects_ = defaultEffects; // the tint colour as clicked; the rest as last drawn
    bool effectsKnown_ = true;
    size_t stackingChecks_ = 0;
    size_t screenChecks_ = 0;
    size_t screenPoints_ = 0;
    size_t screenSkips_ = 0; // effects not read
    int nextTitle_ = 0;
    ULONGLONG start_ = GetTickCount64();
    const char* operation_ = "start";
    size_t notes_ = 0;
    std::deque<std::string> trail_;
};

const std::array<Soak::Operation, 18> Soak::operations{{
    {"move", &Soak::move},
    {"resize", &Soak::resize},
    {"minimise", &Soak::minimize},
    {"restore", &Soak::restore},
    {"maximise", &Soak::maximize},
    {"retitle", &Soak::retitle},
    {"repaint", &Soak::repaint},
    {"hang", &Soak::hang},
    {"close and reopen", &Soak::closeAndReopen},
    {"held drag", &Soak::heldDrag},
    {"toggle", &Soak::toggle},
    {"remove and re-add", &Soak::removeAndReadd},
    {"effect switch", &Soak::effectSwitch},
    {"preset", &Soak::preset},
    {"slider", &Soak::slider},
    {"overlay switch", &Soak::overlaySwitch},
    {"page change", &Soak::pageChange},
    {"re-add", &Soak::readdOne},
}};

void Soak::openHelper(Helper& helper)
{
    const int width = uniform(300, 600);
    const int height = uniform(220, 480);
    const int x = uniform(helperArea.left, helperArea.right - width);
    const int y = uniform(helperArea.top, helperArea.bottom - height);
    helper.title = "Soak window " + std::to_string(++nextTitle_);
    const std::wstring title(helper.title.begin(), helper.title.end());
    helper.patternSeed = static_cast<uint32_t>(uniform(0, 255));
    helper.window = std::make_unique<HelperWindow>(testing::HelperWindowOptions{
        .title = title.c_str(), .rect = RECT{x, y, x + width, y + height}, .patternSeed = helper.patternSeed});
    helper.minimized = helper.maximized = false;
    helper.hungUntil = 0;
}

Helper* Soak::aliveHelper()
{
    std::vector<Helper*> alive;
    for (Helper& helper : helpers_) {
        if (helper.window) {
            alive.push_back(&helper);
        }
    }
    if (alive.empty()) {
        return nullptr;
    }
    Helper* helper = pick(alive);
    noteHelper(operation_, *helper);
    return helper;
}

void Soak::waitUntilAnswering(Helper& helper) const
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(helper.window->window(), WM_NULL, 0, 0, SMTO_NORMAL, hangBoundMs, &result);
}

// The top visible window at the point, leaving out the program's own (the picker's
// among them): the window a pick there takes.
HWND pickedAt(POINT point, DWORD programId)
{
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        const RECT rect = testing::windowRect(window);
        if (owner != programId && IsWindowVisible(window) && PtInRect(&rect, point)) {
            return window;
        }
    }
    return nullptr;
}

// Through the picker, as a user adds a window: a click on its title bar.
void Soak::addAsTarget(Helper& helper)
{
    ++adds_;
    waitUntilAnswering(helper);
    if (helper.minimized || helper.maximized) {
        helper.window->restore();
        helper.minimized = helper.maximized = false;
    }
    const HWND window = helper.window->window();
    helper.window->move(stagingPlace.x, stagingPlace.y);
    const RECT frame = testing::windowRect(window);
    const POINT client = [&] {
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        return origin;
    }();
    const POINT titleBar{(frame.left + frame.right) / 2, (frame.top + client.y) / 2};
    const auto titleBarOnTop = [&] { return pickedAt(titleBar, program_.id()) == window; };
    testing::waitUntil(titleBarOnTop, 5000);
    const size_t before = rows_.size();
    desktop_->goTo(TargetsPage);
    desktop_->clickButton(AddWindow);
    desktop_->goTo(AddWindowPage); // the card, whatever the list mode was
    desktop_->clickButton(StartPicker);
    const auto pickerClosed = [&] { return program_.findWindow(pickerClass) == nullptr; };
    const auto escapePicker = [&] {
        testing::typeKey(VK_ESCAPE);
        testing::waitUntil(pickerClosed, 10000);
    };
    if (!testing::waitUntil([&] { return program_.findWindow(pickerClass) != nullptr; }, 10000)) {
        missedAdd("the picker did not open");
        desktop_->goTo(TargetsPage);
    } else if (!titleBarOnTop()) {
        // Another helper there (one whose move away came late) would be added in its place.
        escapePicker();
        missedAdd("its title bar was covered");
        desktop_->goTo(TargetsPage);
    } else {
        testing::movePointer(titleBar);
        testing::pressLeftButton();
        testing::releaseLeftButton();
        // A click that reached the window before the picker was on the screen leaves it open.
        if (!testing::waitUntil(pickerClosed, 5000)) {
            note("  the picker stayed open after the click: Esc");
            escapePicker();
        }
        if (!showTargetsUntil([&] { return desktop_->rowCount() == static_cast<int>(before) + 1; })) {
            awaitInputHandled("a pick"); // the pick's own click may still wait in the queue
        }
        const int shown = desktop_->rowCount();
        if (shown == static_cast<int>(before) + 1) {
            helper.listedAs = helper.title;
            helper.switchedOn = true;
            rows_.push_back(&helper);
            noteHelper("  added", helper);
        } else if (shown == static_cast<int>(before)) {
            if (titleBarOnTop()) {
                missedAdd(program_.findWindow(pickerClass) ? "no row appeared, the picker still open" : "no row appeared");
                saveScreen(L"orvalin-soak-missed-add.png");
            } else {
                missedAdd("its title bar was covered");
            }
        } else {
            throw Failure("after an add the list shows " + std::to_string(shown) + " rows, before it "
                          + std::to_string(before));
        }
    }
    const RECT placed = testing::windowRect(window);
    helper.window->move(uniform(helperArea.left, helperArea.right - (placed.right - placed.left)),
                        uniform(helperArea.top, helperArea.bottom - 200));
    testing::movePointer(pointerPark);
}

// A pick that did not take is the soak's own miss (a covered or hung window), not the program's.
void Soak::missedAdd(const char* why)
{
    ++missedAdds_;
    std::printf("soak: missed add: %s\n", why);
    note(std::string("  missed add: ") + why);
}

void Soak::note(const std::string& what)
{
    char time[16];
    std::snprintf(time, sizeof(time), "%6.2f min  ", static_cast<double>(GetTickCount64() - start_) / 60000.0);
    trail_.push_back(time + what);
    if (trail_.size() > trailLength) {
        trail_.pop_front();
    }
    ++notes_;
}

// "toggle Soak window 12 (00000000001F00AC), row 3 of 8"
void Soak::noteHelper(const char* what, const Helper& helper)
{
    char window[64];
    std::snprintf(window, sizeof(window), " (%p)", static_cast<void*>(helper.window ? helper.window->window() : nullptr));
    const auto row = std::ranges::find(rows_, &helper);
    const std::string place = row == rows_.end()
        ? ", no row"
        : ", row " + std::to_string(row - rows_.begin()) + " of " + std::to_string(rows_.size());
    note(what + (" " + helper.title) + window + place + (helper.minimized ? ", minimised" : "")
         + (helper.maximized ? ", maximised" : ""));
}

// ", gone: its program ended with code 3" for a helper that ended on its own.
std::string aliveness(const HelperWindow& helper)
{
    if (const std::optional<DWORD> code = helper.process().exitCode()) {
        return ", gone: its program ended with code " + std::to_string(*code);
    }
    return IsWindow(helper.window()) ? "" : ", gone: its program runs without the window";
}

void Soak::printTrail() const
{
    std::printf("soak: %zu operations, %zu late answers, %zu of %zu adds missed, %zu of %zu clicks lost, %zu screen "
                "checks (%zu point reads, %zu skipped), %zu stacking checks\n",
                operationCount_, lateAnswers_, missedAdds_, adds_, lostClicks_, clicks_, screenChecks_, screenPoints_,
                screenSkips_, stackingChecks_);
    std::printf("soak: the rows it expected, top down:\n");
    for (size_t k = 0; k < rows_.size(); ++k) {
        const Helper& helper = *rows_[k];
        std::printf("soak:   row %zu: %s (now %s%s)\n", k, helper.listedAs.c_str(), helper.title.c_str(),
                    helper.window ? aliveness(*helper.window).c_str() : ", closed");
    }
    std::printf("soak: its last operations:\n");
    for (const std::string& line : trail_) {
        std::printf("soak:   %s\n", line.c_str());
    }
}

void Soak::move()
{
    if (Helper* helper = aliveHelper()) {
        const RECT frame = testing::windowRect(helper->window->window());
        const int width = std::max(1L, frame.right - frame.left);
        helper->window->move(uniform(helperArea.left, std::max<int>(helperArea.left, helperArea.right - width)),
                             uniform(helperArea.top, helperArea.bottom - 200));
    }
}

void Soak::resize()
{
    if (Helper* helper = aliveHelper()) {
        helper->window->resize(uniform(160, 900), uniform(120, 700));
    }
}

void Soak::minimize()
{
    if (Helper* helper = aliveHelper()) {
        helper->window->minimize();
        helper->minimized = true;
    }
}

void Soak::restore()
{
    if (Helper* helper = aliveHelper()) {
        helper->window->restore();
        helper->minimized = helper->maximized = false;
    }
}

void Soak::maximize()
{
    if (Helper* helper = aliveHelper()) {
        helper->window->maximize();
        helper->maximized = true;
        helper->minimized = false;
    }
}

void Soak::retitle()
{
    if (Helper* helper = aliveHelper()) {
        const std::string title = "Soak window " + std::to_string(++nextTitle_);
        noteHelper(("retitled " + title + ":").c_str(), *helper);
        helper->title = title;
        helper->window->retitle(std::wstring(title.begin(), title.end()));
    }
}

void Soak::repaint()
{
    if (Helper* helper = aliveHelper()) {
        helper->patternSeed = static_cast<uint32_t>(uniform(0, 255));
        helper->window->repaint(helper->patternSeed);
    }
}

void Soak::hang()
{
    if (Helper* helper = aliveHelper()) {
        const DWORD milliseconds = static_cast<DWORD>(uniform(200, 1500));
        helper->window->hang(milliseconds);
        helper->hungUntil = GetTickCount64() + milliseconds;
    }
}

void Soak::closeAndReopen()
{
    Helper* helper = aliveHelper();
    if (!helper) {
        return;
    }
    const auto row = std::ranges::find(rows_, helper);
    const bool wasTarget = row != rows_.end();
    try {
        helper->window->close();
    } catch (const std::runtime_error&) {
        saveBacktraces(); // where its program stays
        throw;
    }
    helper->window.reset();
    if (wasTarget) {
        rows_.erase(row);
        // The program notices on its own and takes the row away.
        if (!showTargetsUntil([&] { return desktop_->rowCount() == static_cast<int>(rows_.size()); })) {
            throw Failure("the row of a closed target window stayed in the list (" + std::to_string(desktop_->rowCount())
                          + " rows shown, " + std::to_string(rows_.size()) + " expected)");
        }
    }
    openHelper(*helper);
    noteHelper("opened", *helper);
    addAsTarget(*helper);
}

void Soak::heldDrag()
{
    if (Helper* helper = aliveHelper()) {
        waitUntilAnswering(*helper);
        const RECT frame = testing::windowRect(helper->window->window());
        helper->window->beginDrag();
        for (int step = 1; step <= 5; ++step) {
            helper->window->move(std::clamp<int>(frame.left + step * uniform(-40, 40), helperArea.left, 2900),
                                 std::clamp<int>(frame.top + step * uniform(-30, 30), 0, 800));
        }
        helper->window->endDrag();
    }
}

// The Targets page, clicked once more should the first click have gone astray. A main
// window that is late shows the list only once it answers again.
bool Soak::showTargetsUntil(const std::function<bool()>& condition)
{
    desktop_->goTo(TargetsPage);
    if (testing::waitUntil(condition, 5000)) {
        return true;
    }
    desktop_->answerTime(stallBoundMs);
    desktop_->goTo(TargetsPage);
    return testing::waitUntil(condition, 10000);
}

void Soak::syncRows()
{
    if (!showTargetsUntil([&] { return desktop_->rowCount() == static_cast<int>(rows_.size()); })) {
        throw Failure("the targets list shows " + std::to_string(desktop_->rowCount()) + " rows, the soak added "
                      + std::to_string(rows_.size()));
    }
}

// Read without a click while the Targets page shows, so that a row lost or gained is
// caught at the operation that did it.
void Soak::checkRowsShown()
{
    if (desktop_->page() == TargetsPage
        && !testing::waitUntil([&] { return desktop_->rowCount() == static_cast<int>(rows_.size()); }, 2000)) {
        syncRows();
    }
}

void Soak::awaitInputHandled(const char* after)
{
    if (!desktop_->inputHandled()) {
        throw Failure(std::string("the main window handled no input for 30 s after ") + after);
    }
}

// A click on the row's remove button, again while one is handled as no click (a focus
// change between the press and the release cancels a click); true once the row has gone.
bool Soak::removeRow(int k)
{
    const int left = static_cast<int>(rows_.size()) - 1;
    const auto gone = [&] { return desktop_->rowCount() == left; };
    for (int click = 0; click < 3; ++click) {
        desktop_->clickRowRemove(k);
        ++clicks_;
        if (testing::waitUntil(gone, 10000)) {
            return true;
        }
        awaitInputHandled("a click on a remove button");
        if (gone()) {
            return true;
        }
        ++lostClicks_;
        note("  the click was lost: again");
    }
    return false;
}

void Soak::toggle()
{
    if (rows_.empty()) {
        return;
    }
    const int k = uniform(0, static_cast<int>(rows_.size()) - 1);
    noteHelper("toggle", *rows_[static_cast<size_t>(k)]);
    showTargetsUntil([&] { return desktop_->rowSwitch(k).has_value(); });
    const std::optional<bool> before = desktop_->rowSwitch(k);
    desktop_->clickRowSwitch(k);
    ++clicks_;
    // A failed target (shown off) is switched on; any other flips.
    const auto flipped = [&] { return desktop_->rowSwitch(k) != before; };
    if (!testing::waitUntil(flipped, 5000)) {
        awaitInputHandled("a click on a row's switch");
        if (!flipped()) {
            ++lostClicks_;
            note("  the click was lost");
        }
    }
    rows_[static_cast<size_t>(k)]->switchedOn = desktop_->rowSwitch(k).value_or(false);
    testing::movePointer(pointerPark);
}

void Soak::removeAndReadd()
{
    if (rows_.empty()) {
        return;
    }
    syncRows();
    const int k = uniform(0, static_cast<int>(rows_.size()) - 1);
    Helper* helper = rows_[static_cast<size_t>(k)];
    noteHelper("remove", *helper);
    if (!removeRow(k)) {
        throw Failure("a removed target stayed in the list");
    }
    rows_.erase(rows_.begin() + k);
    testing::movePointer(pointerPark);
    if (uniform(0, 1) == 0) {
        addAsTarget(*helper); // at once; otherwise a later re-add takes it
    }
}

void Soak::readdOne()
{
    std::vector<Helper*> outside;
    for (Helper& helper : helpers_) {
        if (helper.window && std::ranges::find(rows_, &helper) == rows_.end()) {
            outside.push_back(&helper);
        }
    }
    if (!outside.empty()) {
        Helper& helper = *pick(outside);
        noteHelper("re-add", helper);
        addAsTarget(helper);
    }
}

bool sameEffects(const EffectValues& a, const EffectValues& b)
{
    return a.invert == b.invert && a.dimming == b.dimming && a.tint == b.tint && a.dimLevel == b.dimLevel
        && a.tintAmount == b.tintAmount;
}

// "dimming 50 %, inversion, tint 64 % of #40BFFF"
std::string describeEffects(const EffectValues& values)
{
    const EffectSnapshot active = clampEffects(values);
    char text[96];
    std::snprintf(text, sizeof(text), "dimming %d %%%s, tint %d %% of #%06X", static_cast<int>(active.dimLevel),
                  active.invert ? ", inversion" : "", static_cast<int>(active.tintAmount),
                  testing::pixelOf(active.tintColor));
    return text;
}

// "dimming on 50, inversion off, tint off 0": the Effects page's switches and levels
std::string describeSwitches(const EffectValues& values)
{
    char text[80];
    std::snprintf(text, sizeof(text), "dimming %s %d, inversion %s, tint %s %d", values.dimming ? "on" : "off",
                  static_cast<int>(values.dimLevel), values.invert ? "on" : "off", values.tint ? "on" : "off",
                  static_cast<int>(values.tintAmount));
    return text;
}

// What the clicks should have made of the effects, against the Effects page as drawn: the
// drawing is what the program holds, and it is taken when the two do not agree in time.
void Soak::readEffects(const EffectValues& wanted, bool clicked)
{
    if (clicked) {
        ++clicks_;
    }
    const auto agrees = [&] {
        const std::optional<EffectValues> shown = desktop_->effectsShown();
        return shown && sameEffects(*shown, wanted);
    };
    // A main window that is late draws the page only once it answers again.
    if (testing::waitUntil(agrees, 10000) || (desktop_->answerTime(stallBoundMs), agrees())) {
        effects_ = wanted;
        effectsKnown_ = true;
        return;
    }
    std::optional<EffectValues> shown = desktop_->effectsShown();
    if (clicked && shown && sameEffects(*shown, effects_)) {
        ++lostClicks_;
        note("  the click was lost");
    }
    if (shown) {
        shown->tintColor = wanted.tintColor;
        effects_ = *shown;
        std::printf("soak: the Effects page shows %s where %s was asked for: taken\n", describeSwitches(*shown).c_str(),
                    describeSwitches(wanted).c_str());
        note("  the Effects page shows " + describeSwitches(*shown) + ": taken");
    } else {
        note("  the Effects page could not be read: the screen is not checked until it is");
    }
    effectsKnown_ = shown.has_value();
}

void Soak::effectSwitch()
{
    desktop_->goTo(EffectsPage);
    const struct {
        CommandId id;
        bool EffectValues::*member;
    } switches[] = {{DimmingToggle, &EffectValues::dimming},
                    {InversionToggle, &EffectValues::invert},
                    {TintToggle, &EffectValues::tint}};
    const auto& chosen = switches[uniform(0, 2)];
    EffectValues wanted = effects_;
    wanted.*chosen.member = !(wanted.*chosen.member);
    desktop_->click(chosen.id);
    readEffects(wanted, true);
}

void Soak::preset()
{
    desktop_->goTo(EffectsPage);
    const CommandId presets[] = {TintAmber, TintRed, TintGreen, TintBlue, ResetEffects};
    const CommandId chosen = presets[uniform(0, 4)];
    EffectValues wanted = effects_;
    if (chosen == ResetEffects) {
        wanted = defaultEffects;
    } else {
        // Not read back: a lost click here leaves the colour wrong only while a tint shows.
        wanted.tintColor = tintPresets[static_cast<size_t>(chosen - TintAmber)].tintColor;
    }
    desktop_->click(chosen);
    readEffects(wanted, chosen == ResetEffects);
}

void Soak::slider()
{
    desktop_->goTo(EffectsPage);
    const CommandId sliders[] = {DimmingSlider, TintSlider};
    const CommandId chosen = sliders[uniform(0, 1)];
    EffectValues wanted = effects_;
    const int value = desktop_->dragSlider(chosen, static_cast<float>(uniform(5, 95)) / 100.0f,
                                           static_cast<float>(uniform(5, 95)) / 100.0f);
    (chosen == DimmingSlider ? wanted.dimLevel : wanted.tintAmount) = value;
    readEffects(wanted, false);
}

void Soak::overlaySwitch()
{
    const bool before = desktop_->overlayOn();
    desktop_->goTo(OverlayPage); // the switch, not a page: the page stays
    ++clicks_;
    const auto flipped = [&] { return desktop_->overlayOn() != before; };
    if (!testing::waitUntil(flipped, 10000) && (desktop_->answerTime(stallBoundMs), !flipped())) {
        ++lostClicks_;
        note("  the click was lost");
    }
}

void Soak::pageChange()
{
    const Page pages[] = {TargetsPage, AddWindowPage, AddRegionPage, EffectsPage, SettingsPage};
    desktop_->goTo(pages[uniform(0, 4)]);
}

// Alive, and answering. An answer later than a second is reported and counted: under
// Wine the main window's paint waits on the one lock of every Direct3D device; no
// answer at all is a hang.
void Soak::checkProgram(const Operation& operation)
{
    if (const std::optional<DWORD> code = program_.exitCode()) {
        throw Failure("the program ended with code " + std::to_string(*code) + " after \"" + operation.name + "\"");
    }
    for (const Helper& helper : helpers_) {
        if (helper.window && helper.window->process().exitCode()) {
            throw Failure(helper.title + aliveness(*helper.window) + ", by itself, after \"" + operation.name + "\"");
        }
    }
    const std::optional<DWORD> answer = desktop_->answerTime(hangBoundMs);
    if (!answer) {
        saveBacktraces();
        // A stall that ends is told apart from one that does not.
        const std::optional<DWORD> late = desktop_->answerTime(stallBoundMs);
        throw Failure(std::string("the main window did not answer within 15 s after \"") + operation.name + "\"; "
                      + (late ? "it answered " + std::to_string(*late / 1000) + " s after the stacks were saved"
                              : "nor in the 120 s after its stacks were saved"));
    }
    longestAnswer_ = std::max(longestAnswer_, *answer);
    if (*answer > answerBoundMs) {
        ++lateAnswers_;
        std::printf("soak: late answer: %lu ms after \"%s\"\n", *answer, operation.name);
    }
}

size_t enabledTargets(const MainWindowDriver& desktop)
{
    return static_cast<size_t>(std::ranges::count(desktop.rowSwitches(), true));
}

void Soak::printRow(ULONGLONG now)
{
    const ProcessCounts counts = countProcess(program_.handle(), program_.id());
    history_.push_back({now, counts});
    syncRows();
    const size_t wanted = desktop_->overlayOn() ? enabledTargets(*desktop_) : 0;
    std::printf("soak %6.1f min  ops %6zu  handles %5zu  threads %3zu  windows %3zu  overlays %2zu shown %2zu / workers "
                "wanted %2zu  resident %7zu KB  late %zu (longest %lu ms)  missed adds %zu of %zu  lost clicks %zu of %zu  "
                "screen checks %zu (%zu point reads, %zu skipped), stacking %zu\n",
                static_cast<double>(now) / 60000.0, operationCount_, counts.handles, counts.threads,
                counts.topLevelWindows, counts.overlays, counts.visibleOverlays, wanted, counts.residentKb,
                lateAnswers_, longestAnswer_, missedAdds_, adds_, lostClicks_, clicks_, screenChecks_, screenPoints_,
                screenSkips_, stackingChecks_);
    std::fflush(stdout);
}

// After the first minute, among rows with as many overlay windows (workers running): the
// smallest value of the last third above the largest of the first third (with a margin)
// is a count that keeps growing. Rows of more workers alone must not hide a growing base.
void Soak::checkGrowth() const
{
    std::vector<Row> settled;
    std::ranges::copy_if(history_, std::back_inserter(settled), [](const Row& row) { return row.at >= warmUpMs; });
    if (settled.size() < 3) {
        return;
    }
    const size_t third = settled.size() / 3;
    const std::span<const Row> early(settled.begin(), third);
    const std::span<const Row> late(settled.end() - static_cast<ptrdiff_t>(third), settled.end());
    const struct {
        const char* name;
        size_t ProcessCounts::*member;
        size_t margin;
    } counts[] = {
        {"handles", &ProcessCounts::handles, 40},
        {"threads", &ProcessCounts::threads, 4},
        {"top-level windows", &ProcessCounts::topLevelWindows, 4},
        {"resident memory (KB)", &ProcessCounts::residentKb, 16384},
    };
    for (const Row& sample : late) {
        const size_t workers = sample.counts.overlays;
        auto alike = [&](const Row& row) { return row.counts.overlays == workers; };
        for (const auto& count : counts) {
            size_t earlyMax = 0;
            bool compared = false;
            for (const Row& row : early) {
                if (alike(row)) {
                    earlyMax = std::max(earlyMax, row.counts.*count.member);
                    compared = true;
                }
            }
            size_t lateMin = SIZE_MAX;
            for (const Row& row : late) {
                if (alike(row)) {
                    lateMin = std::min(lateMin, row.counts.*count.member);
                }
            }
            if (compared && lateMin > earlyMax + std::max(count.margin, earlyMax / 10)) {
                throw Failure(std::string(count.name) + " keep growing: with " + std::to_string(workers)
                              + " overlay windows at least " + std::to_string(lateMin) + " in the last third, at most "
                              + std::to_string(earlyMax) + " in the first");
            }
        }
    }
}

bool showsOwnPattern(const Helper& helper, POINT client)
{
    POINT screen = client;
    ClientToScreen(helper.window->window(), &screen);
    const uint32_t shown = testing::screenshot({screen.x, screen.y, screen.x + 1, screen.y + 1}).at(0, 0);
    return testing::channelDistance(shown, testing::pixelOf(helper::patternColor(client.x, client.y,
                                                                                  helper.patternSeed)))
        <= 2;
}

struct SamplePoint {
    POINT client;
    POINT screen;
};

// A grid of 16 points inside the window's client area.
std::vector<SamplePoint> samplePoints(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    std::vector<SamplePoint> points;
    for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 4; ++j) {
            const POINT point{client.right * i / 5, client.bottom * j / 5};
            POINT screen = point;
            ClientToScreen(window, &screen);
            points.push_back({point, screen});
        }
    }
    return points;
}

struct StraySearch {
    DWORD programId;
    const std::vector<HWND>* covered; // targets that are on
    size_t stray;
    std::vector<RECT> shown; // every shown overlay
};

// A shown overlay of the program whose middle lies over no target that is on.
BOOL CALLBACK countStray(HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<StraySearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.programId || !IsWindowVisible(window) || testing::className(window) != overlayClassName) {
        return TRUE;
    }
    const RECT rect = testing::windowRect(window);
    search.shown.push_back(rect);
    const POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    search.stray += std::ranges::none_of(*search.covered, [&](HWND target) {
        const RECT frame = testing::windowRect(target);
        return PtInRect(&frame, middle) != FALSE;
    });
    return TRUE;
}

// The program's overlays may show only over targets that are on, and never on the screen
// over a window that is no target or is off.
void Soak::checkNoStaleOverlay()
{
    syncRows();
    const bool overlayOn = desktop_->overlayOn();
    std::vector<HWND> covered;
    std::vector<Helper*> bare;
    for (Helper& helper : helpers_) {
        if (!helper.window) {
            continue;
        }
        const auto row = std::ranges::find(rows_, &helper);
        const bool on = overlayOn && row != rows_.end()
            && desktop_->rowSwitch(static_cast<int>(row - rows_.begin())).value_or(false);
        if (on) {
            covered.push_back(helper.window->window());
        } else if (!helper.minimized) {
            bare.push_back(&helper);
        }
    }
    StraySearch search{program_.id(), &covered, 0, {}};
    auto strayOverlays = [&] {
        search.stray = 0;
        search.shown.clear();
        EnumWindows(countStray, reinterpret_cast<LPARAM>(&search));
        return search.stray;
    };
    if (!testing::waitUntil([&] { return strayOverlays() == 0; }, 10000)) {
        throw Failure(std::to_string(strayOverlays()) + " overlay(s) shown over no target that is on");
    }
    // Wine stacks a window of another process under an overlay that has painted, whatever
    // its z-order: the screen is read only outside the overlays of targets that are on.
    auto underAnOverlay = [&](POINT screen) {
        return std::ranges::any_of(search.shown, [&](const RECT& rect) { return PtInRect(&rect, screen) != FALSE; });
    };
    // One at a time where nothing else is, in its own z-order place: an overlay of its own
    // that follows it there, or one left there, shows on the screen.
    size_t checked = 0;
    for (Helper* helper : bare) {
        const HWND window = helper->window->window();
        waitUntilAnswering(*helper);
        if (helper->maximized) {
            helper->window->restore();
            helper->maximized = false;
        }
        const RECT placed = testing::windowRect(window);
        helper->window->move(stagingPlace.x, stagingPlace.y);
        for (const SamplePoint& sample : samplePoints(window)) {
            const POINT point = sample.client;
            const POINT screen = sample.screen;
            if (WindowFromPoint(screen) != window || underAnOverlay(screen)) {
                continue; // the main window reaches over it here
            }
            ++checked;
            if (!testing::waitUntil([&] { return showsOwnPattern(*helper, point); }, 5000)) {
                const std::wstring picture = testing::siblingPath(L"orvalin-soak-stale.png");
                testing::savePng(testing::screenshot(testing::windowRect(window)), picture);
                std::printf("soak: the window's screen is in %ls\n", picture.c_str());
                throw Failure("an overlay is left over a window that is no target or is off, at ("
                              + std::to_string(screen.x) + "," + std::to_string(screen.y) + ")");
            }
        }
        helper->window->move(placed.left, placed.top);
    }
    std::printf("soak: end: %zu windows without an overlay, %zu of their points read on the screen, all bare\n",
                bare.size(), checked);
}

// The pattern's colour through the effects, as the combined pass makes it: inversion,
// then the tint, then dimming.
uint32_t throughEffects(COLORREF pattern, const EffectValues& values)
{
    const EffectSnapshot active = clampEffects(values);
    const auto channel = [&](BYTE shown, BYTE tint) {
        double value = shown / 255.0;
        if (active.invert) {
            value = 1.0 - value;
        }
        value += (tint / 255.0 - value) * active.tintAmount / 100.0;
        value *= 1.0 - active.dimLevel / 100.0;
        return static_cast<uint32_t>(std::lround(value * 255.0));
    };
    return channel(GetRValue(pattern), GetRValue(active.tintColor)) << 16
        | channel(GetGValue(pattern), GetGValue(active.tintColor)) << 8
        | channel(GetBValue(pattern), GetBValue(active.tintColor));
}

// A visible window that can hold a target's points, as Wine's z-order stacked it.
struct Stacked {
    HWND window;
    RECT rect;
    bool preview;
};

// Every visible top-level window, top first, from one walk of Wine's z-order; a
// minimised one too, as Wine draws it as a bar at the foot of the screen. The
// program's click-through overlays are left out (each sits directly above its own
// target, which is in).
std::vector<Stacked> visibleTopFirst()
{
    std::vector<Stacked> stacked;
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            if (IsWindowVisible(window)) {
                const std::wstring name = testing::className(window);
                if (name != overlayClassName) {
                    reinterpret_cast<std::vector<Stacked>*>(context)->push_back(
                        {window, testing::windowRect(window), name == previewWindowClassName});
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&stacked));
    return stacked;
}

// A window above the target holds the point, but not the inside of the preview frame,
// which draws only its edge. A target the walk did not see shown is covered: none of it
// is read.
bool coveredAt(const std::vector<Stacked>& topFirst, HWND target, POINT screen)
{
    for (const Stacked& above : topFirst) {
        if (above.window == target) {
            return false;
        }
        if (!PtInRect(&above.rect, screen)) {
            continue;
        }
        RECT inside = above.rect;
        InflateRect(&inside, -12, -12); // the frame's edge at any DPI here
        if (!above.preview || !PtInRect(&inside, screen)) {
            return true;
        }
    }
    return true;
}

// What a monitor shows outside its work area is the taskbar's on Windows.
bool inWorkArea(POINT screen)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    const HMONITOR holder = MonitorFromPoint(screen, MONITOR_DEFAULTTONULL);
    return holder && GetMonitorInfoW(holder, &monitor) && PtInRect(&monitor.rcWork, screen);
}

std::string hex(uint32_t pixel)
{
    char text[8];
    std::snprintf(text, sizeof(text), "#%06X", pixel);
    return text;
}

// The first point of a target that is on, shown and not covered whose screen does not
// read its pattern through the effects, told; empty when every such point does.
std::string Soak::firstBarePoint()
{
    if (!desktop_->overlayOn()) {
        return {};
    }
    if (desktop_->page() == TargetsPage) {
        const std::vector<bool> shown = desktop_->rowSwitches();
        for (size_t k = 0; k < std::min(rows_.size(), shown.size()); ++k) {
            rows_[k]->switchedOn = shown[k];
        }
    }
    const std::vector<Stacked> topFirst = visibleTopFirst();
    for (size_t k = 0; k < rows_.size(); ++k) {
        const Helper& helper = *rows_[k];
        const HWND window = helper.window ? helper.window->window() : nullptr;
        if (!helper.switchedOn || !window || helper.minimized || IsIconic(window) || !IsWindowVisible(window)) {
            continue;
        }
        for (const auto& [point, screen] : samplePoints(window)) {
            if (!inWorkArea(screen) || coveredAt(topFirst, window, screen)) {
                continue;
            }
            ++screenPoints_;
            const COLORREF pattern = helper::patternColor(point.x, point.y, helper.patternSeed);
            const uint32_t expected = throughEffects(pattern, effects_);
            const uint32_t shown = testing::screenshot({screen.x, screen.y, screen.x + 1, screen.y + 1}).at(0, 0);
            if (testing::channelDistance(shown, expected) > 2) {
                char window[32];
                std::snprintf(window, sizeof(window), " (%p)", static_cast<void*>(helper.window->window()));
                return helper.title + window + ", row " + std::to_string(k) + " of " + std::to_string(rows_.size())
                    + ", reads " + hex(shown) + " at client (" + std::to_string(point.x) + ","
                    + std::to_string(point.y) + "), screen (" + std::to_string(screen.x) + ","
                    + std::to_string(screen.y) + "), where " + describeEffects(effects_) + " gives "
                    + hex(expected) + " (its own pattern there: " + hex(testing::pixelOf(pattern)) + ")";
            }
        }
    }
    return {};
}

// Once an operation has settled: the display stacks the windows as Wine's z-order has
// them, and every target that is on, shown and not covered reads dimmed on the screen.
void Soak::checkScreen(const Operation& operation)
{
    const std::string after = std::string(" after \"") + operation.name + "\"";
    const ULONGLONG start = GetTickCount64();
    std::string firstDifference;
    const bool stacked = testing::waitUntil([&] {
        const std::string difference = testing::displayStackingDifference();
        if (firstDifference.empty()) {
            firstDifference = difference;
        }
        return difference.empty();
    }, screenBoundMs);
    // Told, as a late answer is: the soak waits for it.
    if (const ULONGLONG took = GetTickCount64() - start; took > 2000) {
        std::printf("soak: late stacking: %llu ms%s, first %s\n", took, after.c_str(), firstDifference.c_str());
    }
    if (!stacked) {
        const std::string difference = testing::displayStackingDifference();
        if (!difference.empty()) {
            saveScreen(L"orvalin-soak-stacking.png");
            throw Failure("the display's stacking is not Wine's z-order" + after + ": " + difference);
        }
    }
    ++stackingChecks_;
    if (!effectsKnown_) {
        ++screenSkips_;
        return;
    }
    const size_t pointsBefore = screenPoints_;
    std::string bare;
    const auto dimmed = [&] {
        bare = firstBarePoint();
        return bare.empty();
    };
    const ULONGLONG dimmingStart = GetTickCount64();
    std::string firstBare;
    const bool passed = testing::waitUntil([&] {
        const bool all = dimmed();
        if (firstBare.empty()) {
            firstBare = bare;
        }
        return all;
    }, screenBoundMs);
    if (const ULONGLONG took = GetTickCount64() - dimmingStart; took > 2000) {
        std::printf("soak: late dimming: %llu ms%s, first %s\n", took, after.c_str(), firstBare.c_str());
    }
    screenChecks_ += screenPoints_ != pointsBefore; // one that read any point
    if (passed) {
        return;
    }
    // A target whose worker failed shows its switch off: the rows are read before judging.
    syncRows();
    if (testing::waitUntil(dimmed, 5000)) {
        return;
    }
    const std::string stacking = testing::displayStackingDifference();
    saveScreen(L"orvalin-soak-bare.png");
    saveBacktraces(); // where a worker that no longer follows its target waits
    throw Failure("a target shows undimmed on the screen" + after + ": " + bare + "; the display's stacking "
                  + (stacking.empty() ? std::string("equals Wine's z-order") : stacking));
}

// More than lossPercent of the adds missed, or of the clicks lost: a pick or a click that
// always misses cannot pass.
void Soak::checkLosses() const
{
    if (missedAdds_ * 100 > adds_ * lossPercent) {
        throw Failure(std::to_string(missedAdds_) + " of " + std::to_string(adds_) + " adds missed, more than "
                      + std::to_string(lossPercent) + " %");
    }
    if (lostClicks_ * 100 > clicks_ * lossPercent) {
        throw Failure(std::to_string(lostClicks_) + " of " + std::to_string(clicks_) + " clicks lost, more than "
                      + std::to_string(lossPercent) + " %");
    }
}

int Soak::run()
{
    std::printf("soak: %d targets for %.1f minutes, seed %u (replay: scripts/soak --seed %u); the program's log: %ls\n",
                settings_.targets, settings_.minutes, settings_.seed, settings_.seed, programLog().c_str());
    std::fflush(stdout);
    const HWND mainWindow = program_.waitForWindow(desktopClass);
    if (!mainWindow) {
        throw Failure("the main window did not appear");
    }
    desktop_ = std::make_unique<MainWindowDriver>(mainWindow, settings_.targets);
    helpers_.resize(static_cast<size_t>(settings_.targets));
    for (Helper& helper : helpers_) {
        openHelper(helper);
        addAsTarget(helper);
    }
    syncRows();
    const ULONGLONG start = GetTickCount64();
    const auto end = static_cast<ULONGLONG>(settings_.minutes * 60000.0);
    ULONGLONG nextRow = 0;
    for (ULONGLONG now = 0; now < end; now = GetTickCount64() - start) {
        if (now >= nextRow) {
            printRow(now);
            nextRow += rowPeriodMs;
        }
        const Operation& operation = operations[static_cast<size_t>(uniform(0, operations.size() - 1))];
        operation_ = operation.name;
        const size_t notes = notes_;
        (this->*operation.action)();
        if (notes_ == notes) {
            note(operation.name);
        }
        ++operationCount_;
        checkProgram(operation);
        checkRowsShown();
        checkScreen(operation);
    }
    printRow(GetTickCount64() - start);
    checkLosses();
    checkGrowth();
    checkNoStaleOverlay();
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    const std::optional<DWORD> exitCode = program_.waitForExit();
    if (!exitCode) {
        throw Failure("the program did not end after its window was closed");
    }
    if (*exitCode != 0) {
        throw Failure("the program ended with code " + std::to_string(*exitCode));
    }
    std::printf("soak passed: %zu operations, seed %u\n", operationCount_, settings_.seed);
    return 0;
}

} // namespace
} // namespace orvalin::soak

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const orvalin::soak::Settings settings = orvalin::soak::parseSettings(argc, argv);
    std::unique_ptr<orvalin::soak::Soak> soak; // still running when the screen is saved
    try {
        soak = std::make_unique<orvalin::soak::Soak>(settings);
        return soak->run();
    } catch (const std::exception& error) {
        std::printf("soak FAILED (seed %u): %s\n", settings.seed, error.what());
        if (soak) {
            soak->printTrail();
        }
        orvalin::soak::saveScreen(L"orvalin-soak-failed.png");
        return 1;
    }
}
