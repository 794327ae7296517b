#include "capture/metrics.h"

#include "base/errors.h"
#include "capture/host_calls.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <string>

namespace orvalin {
namespace {

// Each drop reason's counter, in the order of FrameDrop.
constexpr uint32_t FrameMetrics::*dropCounters[] = {
    &FrameMetrics::unavailableGeometry, &FrameMetrics::invalidContent, &FrameMetrics::poolResize,
    &FrameMetrics::boundsMismatch,      &FrameMetrics::textureCropMismatch,
};
static_assert(std::size(dropCounters) == static_cast<size_t>(FrameDrop::textureCropMismatch) + 1);

constexpr double hundredNanosecondsPerSecond = 10000000.0;
constexpr double hundredNanosecondsPerMillisecond = 10000.0;
constexpr double bytesPerMebibyte = 1048576.0;

int64_t readCounter()
{
    LARGE_INTEGER counter;
    checkWin32(QueryPerformanceCounter(&counter));
    return counter.QuadPart;
}

int64_t readFrequency()
{
    LARGE_INTEGER frequency;
    checkWin32(QueryPerformanceFrequency(&frequency));
    return frequency.QuadPart;
}

struct ProcessTimes {
    bool valid = false;
    uint64_t kernel = 0; // 100-ns units
    uint64_t user = 0;
};

uint64_t hundredNanoseconds(const FILETIME& time)
{
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

ProcessTimes readProcessTimes()
{
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        return {};
    }
    return {true, hundredNanoseconds(kernel), hundredNanoseconds(user)};
}

double milliseconds(int64_t ticks, int64_t frequency)
{
    return ticks * 1000.0 / frequency;
}

void addSample(int64_t sample, int64_t& total, int64_t& largest)
{
    total += sample;
    largest = std::max(largest, sample);
}

void closeInterruption(FrameMetrics& metrics, int64_t now)
{
    const int64_t duration = now - metrics.interruptionStart;
    if (metrics.trace) {
        std::wprintf(L"geometry recovered tick=%llu duration_ms=%.2f\n", GetTickCount64(),
                     milliseconds(duration, metrics.frequency));
    }
    addSample(duration, metrics.interruptionTotal, metrics.interruptionLongest);
    ++metrics.recovered;
    metrics.interruptionStart = 0;
}

void recordCaptureDelay(FrameMetrics& metrics, int64_t now, winrt::IDirect3D11CaptureFrame* frame)
{
    winrt::TimeSpan captured{};
    inHost([&] { checkHresult(frame->get_SystemRelativeTime(&captured)); });
    const double presented = now * (hundredNanosecondsPerSecond / metrics.frequency);
    if (captured.Duration > 0 && captured.Duration <= presented) {
        addSample(static_cast<int64_t>(presented - captured.Duration), metrics.captureToPresentTotal,
                  metrics.captureToPresentMax);
        ++metrics.timedFrames;
    } else {
        ++metrics.lateTimestamps;
    }
}

// Formats as wprintf would, onto the end of the text. Only figures are formatted, far
// shorter than the buffer.
template <typename... Values>
void appendFormatted(std::wstring& text, const wchar_t* format, Values... values)
{
    wchar_t formatted[512];
    const int length = std::swprintf(formatted, std::size(formatted), format, values...);
    text.append(formatted, static_cast<size_t>(std::max(length, 0)));
}

// A character that standard output's locale cannot write would end the whole write
// there, so each such character becomes a question mark.
std::wstring writable(const std::wstring& text)
{
    std::wstring result;
    for (const wchar_t character : text) {
        char bytes[MB_LEN_MAX];
        result += std::wctomb(bytes, character) < 0 ? L'?' : character;
    }
    return result;
}

// The name as the targets list shows it and, for a region, where it lies.
void appendHeader(std::wstring& block, const Options& target)
{
    block += L"Summary for \"" + writable(target.name) + L'"';
    if (!target.window) {
        const RECT& region = target.region;
        appendFormatted(block, L" (%ld,%ld)-(%ld,%ld)", region.left, region.top, region.right, region.bottom);
    }
    block += L'\n';
}

void appendProcessCpu(std::wstring& block, const FrameMetrics& metrics, double seconds)
{
    if (!metrics.processTimesValid) {
        return;
    }
    const ProcessTimes now = readProcessTimes();
    if (!now.valid) {
        return;
    }
    const uint64_t used = now.kernel + now.user - metrics.kernelTimeStart - metrics.userTimeStart;
    appendFormatted(block, L"Process CPU (one logical CPU = 100%%): %.2f%%\n", used / (seconds * 100000.0));
}

void appendMemory(std::wstring& block)
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        appendFormatted(block, L"Working set at end / process peak: %.2f / %.2f MiB\n",
                        counters.WorkingSetSize / bytesPerMebibyte, counters.PeakWorkingSetSize / bytesPerMebibyte);
    }
}

void appendSummary(std::wstring& block, const FrameMetrics& metrics, uint32_t framesSubmitted)
{
    const int64_t frequency = metrics.frequency;
    const double seconds = static_cast<double>(readCounter() - metrics.start) / frequency;
    appendFormatted(block, L"Live metrics: %.3f s, acquired %u (%.2f/s), submitted %u (%.2f/s)\n", seconds,
                    metrics.acquired, metrics.acquired / seconds, framesSubmitted, framesSubmitted / seconds);
    appendFormatted(block,
                    L"Acquired frame drops: superseded %u, unavailable geometry %u, invalid content %u, "
                    L"pool resize %u, bounds mismatch %u, texture crop mismatch %u\n",
                    metrics.superseded, metrics.unavailableGeometry, metrics.invalidContent, metrics.poolResize,
                    metrics.boundsMismatch, metrics.textureCropMismatch);
    appendFormatted(block, L"Geometry interruptions: recovered %u, pending %u, total %.2f ms, longest %.2f ms\n",
                    metrics.recovered, metrics.interruptionStart != 0 ? 1u : 0u,
                    milliseconds(metrics.interruptionTotal, frequency),
                    milliseconds(metrics.interruptionLongest, frequency));
    if (framesSubmitted > 0) {
        appendFormatted(block, L"Dequeue to Present return: mean %.2f ms, max %.2f ms\n",
                        milliseconds(metrics.dequeueToPresentTotal, frequency) / framesSubmitted,
                        milliseconds(metrics.dequeueToPresentMax, frequency));
    }
    if (metrics.timedFrames > 0) {
        appendFormatted(block,
                        L"Nonnegative capture timestamp to Present return: mean %.2f ms, max %.2f ms (%u frames)\n",
                        metrics.captureToPresentTotal / (metrics.timedFrames * hundredNanosecondsPerMillisecond),
                        metrics.captureToPresentMax / hundredNanosecondsPerMillisecond, metrics.timedFrames);
    }
    if (metrics.lateTimestamps > 0) {
        appendFormatted(block, L"Capture timestamps zero or later than Present return: %u\n", metrics.lateTimestamps);
    }
    if (framesSubmitted > 0) {
        const WorkerTimes times = workerTimes();
        appendFormatted(block, L"Worker time per frame submitted: own %.3f ms, in host calls %.3f ms\n",
                        milliseconds(times.own, frequency) / framesSubmitted,
                        milliseconds(times.host, frequency) / framesSubmitted);
    }
    appendProcessCpu(block, metrics, seconds);
    appendMemory(block);
}

} // namespace

void startMetrics(FrameMetrics& metrics, const Options& options)
{
    metrics = FrameMetrics{};
    metrics.enabled = options.collectMetrics;
    metrics.trace = options.traceGeometry;
    countHostCalls(metrics.enabled);
    if (!metrics.enabled) {
        return;
    }
    metrics.frequency = readFrequency();
    metrics.start = readCounter();
    const ProcessTimes times = readProcessTimes();
    metrics.kernelTimeStart = times.kernel;
    metrics.userTimeStart = times.user;
    metrics.processTimesValid = times.valid;
}

void countFrameTaken(FrameMetrics& metrics)
{
    ++metrics.acquired;
    if (metrics.enabled) {
        metrics.dequeueTime = readCounter();
    }
}

void countFrameSuperseded(FrameMetrics& metrics)
{
    ++metrics.superseded;
}

void countFrameDrop(FrameMetrics& metrics, FrameDrop reason)
{
    ++(metrics.*dropCounters[static_cast<size_t>(reason)]);
}

void openInterruption(FrameMetrics& metrics)
{
    if (metrics.enabled && metrics.interruptionStart == 0) {
        metrics.interruptionStart = readCounter();
    }
}

void recordPresentedFrame(FrameMetrics& metrics, winrt::IDirect3D11CaptureFrame* frame)
{
    if (!metrics.enabled) {
        return;
    }
    const int64_t now = readCounter();
    addSample(now - metrics.dequeueTime, metrics.dequeueToPresentTotal, metrics.dequeueToPresentMax);
    if (metrics.interruptionStart != 0) {
        closeInterruption(metrics, now);
    }
    recordCaptureDelay(metrics, now, frame);
}

void printLoopEnd(const FrameMetrics& metrics, const Options& target, uint32_t framesSubmitted)
{
    std::wstring block;
    appendFormatted(block, L"Frames submitted: %u\n", framesSubmitted);
    if (metrics.enabled) {
        appendHeader(block, target);
        appendSummary(block, metrics, framesSubmitted);
    }
    // One call: the stream is locked for it, so no other worker's line falls inside.
    std::wprintf(L"%ls", block.c_str());
}

} // namespace orvalin
