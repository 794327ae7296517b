#include "capture/worker.h"

#include "base/diagnostics.h"
#include "base/errors.h"
#include "capture/worker_steps.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/helper_window.h"
#include "tests/support/output.h"
#include "tests/support/recording_device.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace orvalin {
namespace {

using testing::DeviceRecord;
using Kind = DeviceRecord::Kind;

// What the test steps saw; one worker runs at a time and is joined before it is read.
struct Observed {
    HANDLE stopEvent = nullptr;
    bool stopOnceCreated = false;
    HRESULT deviceFailure = S_OK; // of the first creation
    int devicesCreated = 0;
    int frameLoops = 0;
    std::optional<Options> options;
    std::shared_ptr<DeviceRecord> record = std::make_shared<DeviceRecord>();
};
Observed observed;

// The real device, seen through a recording wrapper so that the test sees the pipeline
// being built and everything being released.
Device recordedDevice()
{
    ++observed.devicesCreated;
    if (const HRESULT failure = std::exchange(observed.deviceFailure, S_OK); FAILED(failure)) {
        raiseHresult(failure);
    }
    Device device = createDevice();
    device.device = testing::recordingDevice(device.device, observed.record);
    if (observed.stopOnceCreated) {
        SetEvent(observed.stopEvent);
    }
    return device;
}

void recordedFrameLoop(const Device&, EffectPipeline&, const Options& options, HANDLE, HANDLE, HANDLE,
                       EffectSettings&, HWND, CaptureRestart&)
{
    ++observed.frameLoops;
    observed.options = options;
}

constexpr WorkerSteps recordedSteps{.createDevice = recordedDevice, .runFrameLoop = recordedFrameLoop};

struct Outcome {
    std::exception_ptr error;
    bool apartmentLeft = false;
};

class Worker : public ::testing::Test {
protected:
    void SetUp() override
    {
        observed = Observed{};
        observed.stopEvent = stopEvent.get();
    }
    void TearDown() override
    {
        diagnosticsEnabled = false;
        // The record holds the objects it saw; they must not live on until the process
        // ends, when releasing a device is no longer safe.
        observed = Observed{};
    }

    // Runs on a thread of its own, as the worker does; afterwards that thread can join
    // another apartment only if the worker left its own.
    Outcome run(const Target& target, const WorkerSteps& steps = recordedSteps)
    {
        Outcome outcome;
        std::thread([&] {
            try {
                runWorker(target, stopEvent.get(), wakeEvent.get(), displayEvent.get(), settings, nullptr, steps);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            outcome.apartmentLeft = hr == S_OK;
            if (SUCCEEDED(hr)) {
                CoUninitialize();
            }
        }).join();
        return outcome;
    }

    Worker()
    {
        windowTarget.window = GetDesktopWindow(); // any window: nothing is captured
        windowTarget.name = L"Notes";
    }

    Target windowTarget;
    UniqueHandle stopEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle wakeEvent{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    UniqueHandle displayEvent{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    EffectSettings settings;
};

void expectReleased()
{
    EXPECT_TRUE(observed.record->deviceReleased);
    EXPECT_EQ(observed.record->heldElsewhere(), 0);
}

TEST_F(Worker, StopAlreadySignalledCreatesNoDevice)
{
    SetEvent(stopEvent.get());
    const Outcome outcome = run(windowTarget);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.apartmentLeft);
    EXPECT_EQ(observed.devicesCreated, 0);
    EXPECT_EQ(observed.frameLoops, 0);
}

TEST_F(Worker, StopDuringDeviceCreationReleasesDeviceAndPipelineWithoutFrameLoop)
{
    observed.stopOnceCreated = true;
    const Outcome outcome = run(windowTarget);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.apartmentLeft);
    EXPECT_EQ(observed.devicesCreated, 1);
    ASSERT_EQ(observed.record->creations.size(), 4u); // the pipeline's three shaders and its constants
    EXPECT_EQ(observed.record->made(Kind::VertexShader).size(), 1u);
    EXPECT_EQ(observed.record->made(Kind::Buffer).size(), 1u);
    EXPECT_EQ(observed.frameLoops, 0);
    expectReleased();
}

TEST_F(Worker, FlagsFollowDiagnostics)
{
    for (const bool diagnostics : {false, true}) {
        SCOPED_TRACE(diagnostics);
        observed = Observed{};
        diagnosticsEnabled = diagnostics;
        const Outcome outcome = run(windowTarget);
        EXPECT_FALSE(outcome.error);
        EXPECT_TRUE(outcome.apartmentLeft);
        ASSERT_EQ(observed.frameLoops, 1);
        EXPECT_EQ(observed.options->window, GetDesktopWindow());
        EXPECT_EQ(observed.options->monitor, nullptr);
        EXPECT_EQ(observed.options->name, L"Notes");
        EXPECT_EQ(observed.options->collectMetrics, diagnostics);
        EXPECT_EQ(observed.options->traceGeometry, diagnostics);
        expectReleased();
    }
}

// The test display: (0,0)-(1920,1080) primary, (1920,0)-(3200,1024); no taskbar, so the
// strip a taskbar would cover is simply the bottom of the primary monitor.
TEST_F(Worker, RegionMustLieOnOneMonitor)
{
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    struct Case {
        const char* name;
        RECT region;
        std::optional<POINT> onMonitorAt; // none: refused
    };
    const Case cases[] = {
        {"the primary monitor", {0, 0, 1920, 1080}, POINT{0, 0}},
        {"the second monitor", {1920, 0, 3200, 1024}, POINT{1920, 0}},
        {"the taskbar strip", {0, 1040, 1920, 1080}, POINT{0, 1040}},
        {"one pixel into the second monitor", {100, 100, 1921, 200}, std::nullopt},
        {"empty", {100, 100, 100, 200}, std::nullopt},
        {"partly below the second monitor", {3000, 1000, 3100, 1050}, std::nullopt},
        {"partly left of the primary monitor", {-10, 100, 200, 300}, std::nullopt},
        {"off every monitor", {-500, -500, -100, -100}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observed = Observed{};
        Target target;
        target.region = c.region;
        const Outcome outcome = run(target);
        EXPECT_TRUE(outcome.apartmentLeft);
        if (c.onMonitorAt) {
            EXPECT_FALSE(outcome.error);
            ASSERT_EQ(observed.frameLoops, 1);
            EXPECT_EQ(observed.options->window, nullptr);
            EXPECT_EQ(observed.options->monitor, MonitorFromPoint(*c.onMonitorAt, MONITOR_DEFAULTTONULL));
            EXPECT_TRUE(EqualRect(&observed.options->region, &c.region));
            continue;
        }
        // A text error, not an HRESULT one: the thread body shows it as the fixed text.
        ASSERT_TRUE(outcome.error);
        try {
            std::rethrow_exception(outcome.error);
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "The region must be contained in one monitor.");
        } catch (...) {
            ADD_FAILURE() << "raised something other than invalid_argument";
        }
        EXPECT_EQ(observed.devicesCreated, 0);
    }
}

TEST_F(Worker, DeviceFailurePassesAndLeavesTheApartment)
{
    observed.deviceFailure = DXGI_ERROR_UNSUPPORTED;
    const Outcome outcome = run(windowTarget);
    EXPECT_TRUE(outcome.apartmentLeft);
    ASSERT_TRUE(outcome.error);
    try {
        std::rethrow_exception(outcome.error);
    } catch (const hresult_error& error) {
        EXPECT_EQ(error.code(), DXGI_ERROR_UNSUPPORTED);
    } catch (...) {
        ADD_FAILURE() << "raised something other than hresult_error";
    }
    EXPECT_EQ(observed.frameLoops, 0);
}

TEST_F(Worker, LostDeviceIsMadeAgainAfterADelay)
{
    const struct {
        HRESULT lost;
        const char* line;
    } cases[] = {
        {DXGI_ERROR_DEVICE_REMOVED, "Graphics device lost (0x887A0005): attempt 1 to start again in 100 ms\n"},
        {DXGI_ERROR_DEVICE_RESET, "Graphics device lost (0x887A0007): attempt 1 to start again in 100 ms\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        observed = Observed{};
        observed.deviceFailure = c.lost;
        testing::CapturedStream output(stdout);
        const Outcome outcome = run(windowTarget);
        output.stop();
        EXPECT_FALSE(outcome.error);
        EXPECT_TRUE(outcome.apartmentLeft);
        EXPECT_EQ(observed.devicesCreated, 2);
        EXPECT_EQ(observed.frameLoops, 1);
        EXPECT_EQ(output.text().find(c.line), 0u) << output.text();
        // An ended worker is not starting again, whether or not its capture showed the target.
        EXPECT_FALSE(windowTarget.workerRestarting);
        expectReleased();
    }
}

// The entry point as the program uses it: its own device and frame loop, on the stand-ins.
TEST_F(Worker, EntryPointCapturesUntilStopped)
{
    const testing::StandInsInstalled standIns;
    const testing::HelperWindow helper;
    Target target;
    target.window = helper.window();
    testing::CapturedStream output(stdout);
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            runCaptureWorker(target, stopEvent.get(), wakeEvent.get(), displayEvent.get(), settings, nullptr);
        } catch (...) {
            error = std::current_exception();
        }
    });
    const bool capturing = testing::waitUntil([&] { return output.text().find("Capture active.") != std::string::npos; });
    SetEvent(stopEvent.get());
    worker.join();
    output.stop();
    EXPECT_TRUE(capturing) << output.text();
    EXPECT_FALSE(error);
    EXPECT_TRUE(output.text().starts_with("GPU: ")) << output.text();
    EXPECT_NE(output.text().find("Frames submitted: "), std::string::npos) << output.text();
}

TEST_F(Worker, EntryPointStoppedBeforeItStartsLogsNoDevice)
{
    testing::CapturedStream output(stdout);
    SetEvent(stopEvent.get());
    std::thread(runCaptureWorker, std::cref(windowTarget), stopEvent.get(), wakeEvent.get(), displayEvent.get(),
                std::ref(settings), nullptr)
        .join();
    output.stop();
    EXPECT_EQ(output.text(), "");
}

} // namespace
} // namespace orvalin
