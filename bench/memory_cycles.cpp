// What one kind of operation, repeated, leaves behind: after every cycle, with the
// operation's work settled, a row of the process's resident memory, the anonymous and
// file-backed memory of the unix process Wine runs it in, its committed private
// memory, its heaps, handles, windows, threads and the stand-ins' objects alive.
// Figures only, no assertions. Wine gives no GDI or USER object counts
// (GetGuiResources answers 0).
//
//   bench_memory_cycles [kind] [cycles]     (defaults: overlay, 16; the kinds are listed at the end)
//
// The workers' own lines go nowhere; the rows are the output.

#include "base/errors.h"
#include "capture/device.h"
#include "capture/overlay.h"
#include "capture/worker.h"
#include "desktop/add_target.h"
#include "desktop/commands.h"
#include "desktop/control.h"
#include "desktop/main_window.h"
#include "desktop/pickers.h"
#include "desktop/state.h"
#include "devhost/devhost.h"
#include "devhost/live_objects.h"
#include "tests/soak/process_counts.h"
#include "tests/support/helper_window.h"
#include "tests/support/wait.h"

#include <d2d1.h>
#include <io.h>
#include <psapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orvalin {
namespace {

using Microsoft::WRL::ComPtr;

constexpr int targetCount = 10;

// The bench's own output: standard output as it was before the workers' lines were sent
// away from it.
FILE* figures = stdout;
constexpr DWORD settleMs = 60000;

struct HeapFigures {
    size_t busy = 0;      // bytes handed out
    size_t committed = 0; // bytes the heaps hold
};

HeapFigures heapFigures()
{
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    HeapFigures figures;
    for (const HANDLE heap : heaps) {
        if (!HeapLock(heap)) {
            continue;
        }
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                figures.busy += entry.cbData;
            }
            if (entry.wFlags & PROCESS_HEAP_REGION) {
                figures.committed += entry.Region.dwCommittedSize;
            }
        }
        HeapUnlock(heap);
    }
    return figures;
}

// Committed private memory of the Windows side: heaps, stacks and what Wine's
// Direct3D allocates there.
size_t committedPrivate()
{
    size_t total = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (auto* address = static_cast<const char*>(nullptr);
         VirtualQuery(address, &region, sizeof(region)) == sizeof(region);
         address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            total += region.RegionSize;
        }
    }
    return total;
}

// The unix process that Wine runs this program in: the one whose command line names
// this executable. A path under /proc is opened by the wineserver, so /proc/self would
// be the wineserver's own.
std::string unixProcess()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    name = name.substr(name.find_last_of(L'\\') + 1);
    const std::string wanted(name.begin(), name.end());
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    std::string match;
    for (BOOL more = search != INVALID_HANDLE_VALUE; more && match.empty(); more = FindNextFileA(search, &found)) {
        const std::string pid = found.cFileName;
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (FILE* file = std::fopen(("Z:\\proc\\" + pid + "\\cmdline").c_str(), "rb")) {
            char line[512] = {};
            std::fread(line, 1, sizeof(line) - 1, file);
            std::fclose(file);
            if (std::strstr(line, wanted.c_str())) {
                match = pid;
            }
        }
    }
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
    }
    return match;
}

// A line of the unix process's status, such as "RssAnon", in kB.
size_t unixStatus(const std::string& pid, const char* name)
{
    FILE* status = std::fopen(("Z:\\proc\\" + pid + "\\status").c_str(), "r");
    if (!status) {
        return 0;
    }
    char line[256];
    size_t value = 0;
    const size_t length = std::strlen(name);
    while (std::fgets(line, sizeof(line), status)) {
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
            value = std::strtoull(line + length + 1, nullptr, 10);
        }
    }
    std::fclose(status);
    return value;
}

// "none", or each kind with objects alive: "2 frames, 1 swap chains".
std::string standInsAlive()
{
    std::string text;
    for (size_t kind = 0; kind < devhost::liveKindNames.size(); ++kind) {
        if (const long count = devhost::aliveCount(static_cast<devhost::LiveKind>(kind))) {
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + devhost::liveKindNames[kind];
        }
    }
    return text.empty() ? "none" : text;
}

void printHeader()
{
    std::fprintf(figures, "%-6s %10s %10s %10s %10s %10s %10s %7s %7s %7s %7s  %s\n", "cycle", "resident", "unix anon",
                "unix file", "private", "heap busy", "heap held", "handles", "windows", "threads", "unix th",
                "stand-ins alive");
}

void printRow(const char* cycle)
{
    static const std::string pid = unixProcess();
    const soak::ProcessCounts counts = soak::countProcess(GetCurrentProcess(), GetCurrentProcessId());
    const HeapFigures heap = heapFigures();
    std::fprintf(figures, "%-6s %7zu KB %7zu KB %7zu KB %7zu KB %7zu KB %7zu KB %7zu %7zu %7zu %7zu  %s\n", cycle,
                counts.residentKb, unixStatus(pid, "RssAnon"), unixStatus(pid, "RssFile"), committedPrivate() / 1024,
                heap.busy / 1024, heap.committed / 1024, counts.handles, counts.topLevelWindows, counts.threads,
                unixStatus(pid, "Threads"), standInsAlive().c_str());
}

void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Until the condition holds, with the main window's messages and reconcile timer served.
void settle(const std::function<bool()>& condition)
{
    checkWin32(testing::waitUntil(condition, settleMs));
    pumpMessages();
}

void serveFor(DWORD milliseconds)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    testing::waitUntil([&] { return GetTickCount64() >= end; }, milliseconds + 1000);
}

bool noWorkerRunning(const DesktopState& state)
{
    return std::ranges::none_of(state.targets, [](const auto& target) { return target->worker.joinable(); });
}

// Visible overlays of this process: one per worker that has shown its target's picture.
int shownOverlays()
{
    int count = 0;
    for (HWND overlay = FindWindowExW(nullptr, nullptr, overlayClassName, nullptr); overlay;
         overlay = FindWindowExW(nullptr, overlay, overlayClassName, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(overlay, &owner);
        count += owner == GetCurrentProcessId() && IsWindowVisible(overlay);
    }
    return count;
}

// Ten helper windows of other processes on the second monitor, each of its own size.
std::vector<std::unique_ptr<testing::HelperWindow>> openHelpers()
{
    std::vector<std::unique_ptr<testing::HelperWindow>> helpers;
    for (int i = 0; i < targetCount; ++i) {
        const LONG x = 1940 + (i % 4) * 310;
        const LONG y = 20 + (i / 4) * 330;
        helpers.push_back(std::make_unique<testing::HelperWindow>(testing::HelperWindowOptions{
            .rect = RECT{x, y, x + 280 + i * 3, y + 300 - i * 4}, .patternSeed = static_cast<uint32_t>(i)}));
    }
    return helpers;
}

struct WindowClass {
    const wchar_t* name;
    WNDPROC procedure;
    UINT style;
};

// The program's main window and its state, on this thread, with ten helper windows of
// other processes as its targets.
class Desktop {
public:
    Desktop()
    {
        const WindowClass classes[] = {{mainWindowClassName, mainWindowProcedure, CS_DBLCLKS},
                                       {pickerWindowClassName, pickerWindowProcedure, 0},
                                       {previewWindowClassName, previewWindowProcedure, previewWindowClassStyle}};
        for (const WindowClass& registered : classes) {
            WNDCLASSW windowClass{};
            windowClass.style = registered.style;
            windowClass.lpfnWndProc = registered.procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.lpszClassName = registered.name;
            checkWin32(RegisterClassW(&windowClass));
        }
        checkWin32(CreateWindowExW(0, mainWindowClassName, mainWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0, 720, 480,
                                   nullptr, nullptr, state.instance, &state));
        ShowWindow(state.mainWindow, SW_SHOWNORMAL);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop() { DestroyWindow(state.mainWindow); }

    void add(const testing::HelperWindow& helper) { addTarget(state, AddRequest{helper.window(), {}}); }
    void addAll()
    {
        for (const auto& helper : helpers) {
            add(*helper);
        }
    }
    void waitUntilShown(int count)
    {
        settle([&] {
            pumpMessages();
            return shownOverlays() == count;
        });
    }
    void waitUntilStopped()
    {
        settle([&] {
            pumpMessages();
            return noWorkerRunning(state);
        });
    }

    DesktopState state{GetModuleHandleW(nullptr), runCaptureWorker};
    const std::vector<std::unique_ptr<testing::HelperWindow>> helpers = openHelpers();
};

// The overlay switch off and on with ten targets; a row with it off, and one with every
// overlay shown again.
void overlayCycles(int cycles)
{
    Desktop desktop;
    desktop.addAll();
    desktop.waitUntilShown(targetCount);
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        executeCommand(desktop.state, NavOverlay);
        desktop.waitUntilStopped();
        printRow(std::to_string(cycle).c_str());
        executeCommand(desktop.state, NavOverlay);
        desktop.waitUntilShown(targetCount);
        printRow((std::to_string(cycle) + " on").c_str());
    }
}

// One target removed and added again while the other nine run.
void targetCycles(int cycles)
{
    Desktop desktop;
    desktop.addAll();
    desktop.waitUntilShown(targetCount);
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        removeTarget(desktop.state, *desktop.state.targets.back());
        reconcileTargets(desktop.state);
        desktop.waitUntilShown(targetCount - 1);
        settle([&] {
            reconcileTargets(desktop.state);
            return static_cast<int>(desktop.state.targets.size()) == targetCount - 1;
        });
        printRow(std::to_string(cycle).c_str());
        desktop.add(*desktop.helpers.back());
        desktop.waitUntilShown(targetCount);
    }
}

// Every effect switched and set, with ten targets presenting each change.
void effectCycles(int cycles)
{
    Desktop desktop;
    desktop.addAll();
    desktop.waitUntilShown(targetCount);
    const EffectValues looks[] = {
        {.invert = true, .dimming = true, .tint = false, .dimLevel = 30, .tintAmount = 0, .tintColor = defaultTintColor},
        {.invert = false, .dimming = true, .tint = true, .dimLevel = 70, .tintAmount = 40, .tintColor = 0x3366FF},
        defaultEffects,
    };
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        for (const EffectValues& look : looks) {
            desktop.state.effects = look;
            publishEffects(desktop.state);
            serveFor(200); // a few vertical blanks for every worker to present it

        }
        printRow(std::to_string(cycle).c_str());
    }
}

// Every page shown and painted, with no worker running.
void pageCycles(int cycles)
{
    Desktop desktop;
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        for (const CommandId page : {NavTargets, NavAddWindow, NavAddRegion, NavEffects, NavSettings}) {
            executeCommand(desktop.state, page);
            UpdateWindow(desktop.state.mainWindow);
            pumpMessages();
        }
        printRow(std::to_string(cycle).c_str());
    }
}

// Wine's share of a paint: a DC render target made as the main window makes its own,
// on a plain window, filling rounded rectangles, as many a cycle as five paints of a page
// draw, with none of the program's code.
void drawingCycles(int cycles)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OrvalinBenchDrawing";
    checkWin32(RegisterClassW(&windowClass));
    const HWND window = checkWin32(CreateWindowExW(0, windowClass.lpszClassName, L"Drawing", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                                   0, 0, 720, 480, nullptr, nullptr, windowClass.hInstance, nullptr));
    ComPtr<ID2D1Factory> factory;
    checkHresult(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                   reinterpret_cast<void**>(factory.GetAddressOf())));
    const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
        0, 0, D2D1_RENDER_TARGET_USAGE_NONE, D2D1_FEATURE_LEVEL_DEFAULT);
    ComPtr<ID2D1DCRenderTarget> target;
    checkHresult(factory->CreateDCRenderTarget(&properties, &target));
    ComPtr<ID2D1SolidColorBrush> brush;
    checkHresult(target->CreateSolidColorBrush(D2D1::ColorF(0.3f, 0.6f, 0.5f, 1), &brush));
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        for (int paint = 0; paint < 5; ++paint) {
            const HDC dc = GetDC(window);
            RECT client{};
            GetClientRect(window, &client);
            checkHresult(target->BindDC(dc, &client));
            target->BeginDraw();
            target->Clear(D2D1::ColorF(0.1f, 0.1f, 0.1f, 1));
            for (int shape = 0; shape < 40; ++shape) {
                const float top = 10 + static_cast<float>(shape % 20) * 22;
                target->FillRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(10, top, 400, top + 18), 4, 4), brush.Get());
            }
            checkHresult(target->EndDraw());
            ReleaseDC(window, dc);
        }
        pumpMessages();
        printRow(std::to_string(cycle).c_str());
    }
    DestroyWindow(window);
}

// The title-bar picker opened over the whole screen and closed, with no worker running.
void pickerCycles(int cycles)
{
    Desktop desktop;
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        for (int i = 0; i < 5; ++i) {
            startPicker(desktop.state, true);
            pumpMessages();
            closePicker(desktop.state, desktop.state.picker.window);
            pumpMessages();
        }
        printRow(std::to_string(cycle).c_str());
    }
}

// Ten workers started and stopped together on threads of their own, with no main
// window; with `resized`, every window takes a new size before each start, as the
// soak's windows do.
void runWorkerCycles(int cycles, bool resized)
{
    const std::vector<std::unique_ptr<testing::HelperWindow>> helpers = openHelpers();
    std::vector<Target> targets(targetCount);
    for (int i = 0; i < targetCount; ++i) {
        targets[i].window = helpers[i]->window();
        targets[i].processId = helpers[i]->processId();
    }
    EffectSettings effects;
    effects.values = defaultEffects;
    std::mt19937 random(7);
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        if (resized) {
            for (const auto& helper : helpers) {
                helper->resize(std::uniform_int_distribution(160, 900)(random),
                               std::uniform_int_distribution(120, 700)(random));
            }
        }
        const UniqueHandle stop(checkWin32(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
        const UniqueHandle display(checkWin32(CreateEventW(nullptr, FALSE, FALSE, nullptr)));
        std::vector<UniqueHandle> wakes;
        std::vector<std::thread> workers;
        for (const Target& target : targets) {
            wakes.emplace_back(checkWin32(CreateEventW(nullptr, FALSE, FALSE, nullptr)));
            workers.emplace_back([&target, &effects, stop = stop.get(), wake = wakes.back().get(),
                                  display = display.get()] {
                runCaptureWorker(target, stop, wake, display, effects, nullptr);
            });
        }
        settle([] { return shownOverlays() == targetCount; });
        SetEvent(stop.get());
        for (std::thread& worker : workers) {
            worker.join();
        }
        printRow(std::to_string(cycle).c_str());
    }
}

void workerCycles(int cycles)
{
    runWorkerCycles(cycles, false);
}

void resizedWorkerCycles(int cycles)
{
    runWorkerCycles(cycles, true);
}

// Wine's share alone: ten devices made on ten threads and released, as ten workers make theirs.
void deviceCycles(int cycles)
{
    for (int cycle = 0; cycle <= cycles; ++cycle) {
        std::vector<std::thread> threads;
        for (int i = 0; i < targetCount; ++i) {
            threads.emplace_back([] {
                const Device device = createDevice();
                device.context->Flush();
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        printRow(std::to_string(cycle).c_str());
    }
}

struct Kind {
    const char* name;
    void (*run)(int cycles);
};

constexpr Kind kinds[] = {
    {"overlay", overlayCycles},   {"target", targetCycles},       {"effects", effectCycles},
    {"pages", pageCycles},        {"picker", pickerCycles},       {"workers", workerCycles},
    {"resized", resizedWorkerCycles}, {"devices", deviceCycles}, {"drawing", drawingCycles},
};

} // namespace
} // namespace orvalin

int main(int argc, char** argv)
{
    orvalin::figures = _fdopen(_dup(_fileno(stdout)), "w");
    std::setvbuf(orvalin::figures, nullptr, _IONBF, 0);
    std::freopen("NUL", "w", stdout);
    const std::string chosen = argc > 1 ? argv[1] : "overlay";
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 16;
    orvalin::devhost::install();
    try {
        for (const orvalin::Kind& kind : orvalin::kinds) {
            if (chosen == kind.name) {
                std::fprintf(orvalin::figures, "%s: %d cycles, a row after each (cycle 0: the first, as a base)\n", kind.name, cycles);
                orvalin::printHeader();
                kind.run(cycles);
                return 0;
            }
        }
        std::fprintf(stderr, "unknown kind %s\n", chosen.c_str());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "memory cycles failed: %s\n", error.what());
        return 1;
    }
}
