// Frame counters, timings and the end summary of one frame loop. Durations are made
// long by moving the recorded stamps into the past, so that no test depends on how
// fast the host runs; figures that still depend on time are checked by relation.

#include "capture/metrics.h"

#include "base/errors.h"
#include "devhost/com_object.h"
#include "tests/support/output.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

// A captured frame that carries nothing but its capture time.
class StampedFrame final : public devhost::RuntimeObject<winrt::IDirect3D11CaptureFrame> {
public:
    // The result is whatever get_SystemRelativeTime should return. A failing one makes the frame's
    // time unreadable while the rest of the object stays usable.
    explicit StampedFrame(INT64 time, HRESULT result = S_OK) : time_(time), result_(result) {}

    HRESULT STDMETHODCALLTYPE get_Surface(winrt::IDirect3DSurface**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SystemRelativeTime(winrt::TimeSpan* value) override
    {
        // Counted before the result is returned, so a failed read counts too. Tests use it to tell
        // that no time was asked for with metrics off, and that exactly one was with them on.
        ++reads;
        // The time is written even when the result is a failure, so code that ignored the result
        // would go on with a value that looks real.
        value->Duration = time_;
        return result_;
    }
    HRESULT STDMETHODCALLTYPE get_ContentSize(winrt::SizeInt32*) override { return E_NOTIMPL; }

    int reads = 0;

private:
    INT64 time_;
    HRESULT result_;
};

// Returns the concrete type rather than the interface, so that a test can still look at reads
// after handing the frame over.
ComPtr<StampedFrame> frameAt(INT64 time, HRESULT result = S_OK)
{
    return makeObject<StampedFrame>(time, result);
}

// Raw performance counter ticks, the unit of the stamps in FrameMetrics, so the value can be
// compared with them directly.
int64_t counterNow()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// The performance counter now, in the 100-ns units of capture timestamps.
INT64 timestampNow()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // The scale is worked out in floating point, so the product cannot overflow as a 64-bit
    // integer product could. At a frequency of 1,000,000, for example, the scale is 10 and 5,000
    // ticks become 50,000 units, which is 5 ms.
    return static_cast<INT64>(counterNow() * (10000000.0 / frequency.QuadPart));
}

Options metricsOptions(bool collect, bool trace = false)
{
    Options options;
    options.collectMetrics = collect;
    options.traceGeometry = trace;
    return options;
}

// A final newline ends the last line and does not start an empty one: "a\nb\n" gives two lines,
// and an empty text gives none. Tests rely on this when they compare line counts.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Gives the first match only. A missing line comes back as an empty optional, so comparing the
// result with an expected text fails the check instead of reading a line that is not there.
std::optional<std::string> lineStarting(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) {
            return line;
        }
    }
    return std::nullopt;
}

// The region keeps its default value, so the summary heading expected for such a target is the
// name alone.
Options windowNamed(std::wstring name)
{
    return Options{.window = GetDesktopWindow(), .name = std::move(name)}; // any window
}

// Runs the real printing function with standard output captured and splits what it wrote. The
// metrics are taken as const, so a test can go on checking their fields after the summary.
std::vector<std::string> summaryOf(const FrameMetrics& metrics, uint32_t framesSubmitted,
                                   const Options& target = windowNamed(L"Notes"))
{
    testing::CapturedStream output(stdout);
    printLoopEnd(metrics, target, framesSubmitted);
    output.stop();
    return linesOf(output.text());
}

struct MeanAndMax {
    double mean = -1;
    double max = -1;
};

// The figures of a "... mean %.2f ms, max %.2f ms" line, or none.
std::optional<MeanAndMax> meanAndMax(const std::vector<std::string>& lines, const std::string& prefix)
{
    const std::optional<std::string> line = lineStarting(lines, prefix);
    MeanAndMax figures;
    // Scanning starts right after the prefix, at the colon, so the prefix has to be the whole
    // label: a shorter one meets another character first and gives no figures. Two conversions
    // mean that both numbers were read. Text after the maximum, such as a frame count, is not
    // looked at.
    if (!line || std::sscanf(line->c_str() + prefix.size(), ": mean %lf ms, max %lf ms", &figures.mean,
                             &figures.max) != 2) {
        return std::nullopt;
    }
    return figures;
}

// GoogleTest builds a new fixture for each test, so metrics starts from its default values every
// time and nothing carries over between tests.
class FrameMetricsTest : public ::testing::Test {
protected:
    // Moves every stamp that is open now this far into the past.
    void age(int64_t& stamp, double seconds) const
    {
        // Needs the frequency that startMetrics sets with collection on; while that is 0 the stamp
        // does not move. At 10,000,000 ticks a second, 2.0 seconds take 20,000,000 off the stamp.
        // Call it after the stamp is taken and before the code that measures from it.
        stamp -= static_cast<int64_t>(seconds * metrics.frequency);
    }

    FrameMetrics metrics;
};

TEST_F(FrameMetricsTest, WithMetricsOffCountsFramesButReadsNoTimesAndPrintsOnlyTheFramesLine)
{
    metrics.timedFrames = 3; // left over from an earlier loop
    // Trace is asked for while collection is off. The flag is kept, but it must not bring back the
    // stamps or the line for a recovered interruption.
    startMetrics(metrics, metricsOptions(false, true));
    const ComPtr<StampedFrame> frame = frameAt(timestampNow());

    testing::CapturedStream output(stdout);
    countFrameTaken(metrics);
    countFrameTaken(metrics);
    countFrameSuperseded(metrics);
    countFrameDrop(metrics, FrameDrop::boundsMismatch);
    openInterruption(metrics);
    recordPresentedFrame(metrics, frame.Get());
    printLoopEnd(metrics, windowNamed(L"Notes"), 1);
    output.stop();

    // The comparison is with the whole output, so a summary line or a trace line from the present
    // would fail it as well.
    EXPECT_EQ(output.text(), "Frames submitted: 1\n");
    EXPECT_EQ(metrics.acquired, 2u);
    EXPECT_EQ(metrics.superseded, 1u);
    EXPECT_EQ(metrics.boundsMismatch, 1u);
    EXPECT_EQ(frame->reads, 0);
    EXPECT_FALSE(metrics.enabled);
    EXPECT_TRUE(metrics.trace);
    // Zero in all of these shows that taking a frame, opening an interruption and presenting left
    // no stamp or total behind.
    for (const int64_t field : {metrics.frequency, metrics.start, metrics.interruptionStart, metrics.dequeueTime,
                                metrics.dequeueToPresentTotal, metrics.captureToPresentTotal}) {
        EXPECT_EQ(field, 0);
    }
    // The counters are unsigned, so one check of their sum covers all three. It also shows that
    // startMetrics cleared the 3 timed frames set at the top.
    EXPECT_EQ(metrics.recovered + metrics.timedFrames + metrics.lateTimestamps, 0u);
    EXPECT_FALSE(metrics.processTimesValid);
}

TEST_F(FrameMetricsTest, EachDropReasonHasItsOwnCounterInTheSummary)
{
    startMetrics(metrics, metricsOptions(true));
    const FrameDrop reasons[] = {FrameDrop::unavailableGeometry, FrameDrop::invalidContent, FrameDrop::poolResize,
                                 FrameDrop::boundsMismatch, FrameDrop::textureCropMismatch};
    // The reason at index 0 is counted once and the one at index 4 five times. With 6 superseded
    // frames added below, all six counts differ, so two counters swapped in the code or in the
    // printed line cannot go unnoticed.
    for (size_t index = 0; index < std::size(reasons); ++index) {
        for (size_t count = 0; count <= index; ++count) {
            countFrameDrop(metrics, reasons[index]);
        }
    }
    for (int count = 0; count < 6; ++count) {
        countFrameSuperseded(metrics);
    }

    EXPECT_EQ(metrics.unavailableGeometry, 1u);
    EXPECT_EQ(metrics.invalidContent, 2u);
    EXPECT_EQ(metrics.poolResize, 3u);
    EXPECT_EQ(metrics.boundsMismatch, 4u);
    EXPECT_EQ(metrics.textureCropMismatch, 5u);
    EXPECT_EQ(lineStarting(summaryOf(metrics, 0), "Acquired frame drops"),
              "Acquired frame drops: superseded 6, unavailable geometry 1, invalid content 2, pool resize 3, "
              "bounds mismatch 4, texture crop mismatch 5");
}

TEST_F(FrameMetricsTest, SummaryWithoutPresentedFramesHasRatesAndProcessFiguresOnly)
{
    startMetrics(metrics, metricsOptions(true));
    for (int count = 0; count < 3; ++count) {
        countFrameTaken(metrics);
    }
    // Gives the loop a length of at least two seconds, so the rates are divided by a sensible
    // duration however quickly the test runs.
    age(metrics.start, 2.0);
    const std::vector<std::string> all = summaryOf(metrics, 0);

    // Two heading lines and five lines of figures. The dequeue and capture delay lines have no
    // frames to describe and must be absent. This is an assertion that stops the test because the
    // lines are indexed below.
    ASSERT_EQ(all.size(), 7u) << ::testing::PrintToString(all);
    EXPECT_EQ(all[0], "Frames submitted: 0");
    EXPECT_EQ(all[1], "Summary for \"Notes\"");
    const std::vector<std::string> lines(all.begin() + 2, all.end());
    double seconds = 0, acquiredRate = -1, submittedRate = -1;
    unsigned acquired = 0, submitted = 1;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "Live metrics: %lf s, acquired %u (%lf/s), submitted %u (%lf/s)",
                          &seconds, &acquired, &acquiredRate, &submitted, &submittedRate),
              5)
        << lines[0];
    EXPECT_GE(seconds, 2.0);
    EXPECT_EQ(acquired, 3u);
    // Checked against the printed duration and not against 2.0, since a little more time passes
    // before the summary is printed. Over 2.00 s, 3 frames are 1.50 a second; the tolerance takes
    // up the rounding of the printed figures.
    EXPECT_NEAR(acquiredRate, 3 / seconds, 0.01);
    EXPECT_EQ(submitted, 0u);
    EXPECT_EQ(submittedRate, 0.0);
    EXPECT_TRUE(lines[1].starts_with("Acquired frame drops: superseded 0,"));
    EXPECT_EQ(lines[2], "Geometry interruptions: recovered 0, pending 0, total 0.00 ms, longest 0.00 ms");

    double cpu = -1;
    // In the scan format, %% stands for one literal percent sign. The sign after the number is not
    // part of the conversion count, so the result of 1 only vouches for the label and the number.
    EXPECT_EQ(std::sscanf(lines[3].c_str(), "Process CPU (one logical CPU = 100%%): %lf%%", &cpu), 1) << lines[3];
    EXPECT_GE(cpu, 0.0);
    double workingSet = 0, peak = 0;
    ASSERT_EQ(std::sscanf(lines[4].c_str(), "Working set at end / process peak: %lf / %lf MiB", &workingSet, &peak), 2)
        << lines[4];
    EXPECT_GT(workingSet, 0.0);
    // Memory use depends on the host, so only the relation is fixed: the peak covers the whole
    // life of the process and cannot be below the current value.
    EXPECT_LE(workingSet, peak);
}

TEST_F(FrameMetricsTest, SummaryIsHeadedByItsTargetsNameAndARegionsRectangle)
{
    startMetrics(metrics, metricsOptions(true));
    struct Case {
        Options target;
        const char* header;
    };
    // The second name holds percent signs, which must be printed as they are and never be taken
    // for a format. The region has negative coordinates, as on a monitor left of the primary one,
    // and is printed as its left-top and right-bottom corners.
    const Case cases[] = {
        {windowNamed(L"Notes"), "Summary for \"Notes\""},
        {windowNamed(L"50% %u done"), "Summary for \"50% %u done\""},
        // Standard output's locale has no such dash; the rest of the block still comes.
        {windowNamed(L"Notes \u2014 Editor"), "Summary for \"Notes ? Editor\""},
        {Options{.region = {-1280, 40, -640, 520}, .name = L"Desktop region 2"},
         "Summary for \"Desktop region 2\" (-1280,40)-(-640,520)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::vector<std::string> lines = summaryOf(metrics, 3, c.target);
        // Stops this test before the three lines are indexed if the block broke off early, as it
        // might after a character that cannot be converted.
        ASSERT_GE(lines.size(), 3u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0], "Frames submitted: 3");
        EXPECT_EQ(lines[1], c.header);
        EXPECT_TRUE(lines[2].starts_with("Live metrics: ")) << lines[2];
    }
}

// The lines a worker's end writes with no frame submitted, each by its start; the
// worker's number is its name's and its count of superseded frames.
std::vector<std::string> endOfWorker(int worker)
{
    // In the lines that carry the number it is followed by a quote or a comma, so the text for
    // worker 1 could not match a line of worker 10.
    const std::string number = std::to_string(worker);
    return {"Frames submitted: 0",
            "Summary for \"Worker " + number + "\"",
            "Live metrics: ",
            "Acquired frame drops: superseded " + number + ",",
            "Geometry interruptions: ",
            "Process CPU ",
            "Working set at end "};
}

// Each thread has its own FrameMetrics and target, so standard output is the one thing they
// compete for while printing. Lines of two workers mixed within a block show up as a line that
// does not fit the block's worker.
TEST_F(FrameMetricsTest, WorkersEndingTogetherWriteTheirLinesAsWholeBlocks)
{
    constexpr int workers = 8;
    constexpr int rounds = 20;
    testing::StartLine start(workers);
    testing::CapturedStream output(stdout);
    std::vector<std::thread> threads;
    for (int worker = 0; worker < workers; ++worker) {
        // The worker number is captured by value because the loop goes on changing it while
        // threads start. The start line is captured by reference and outlives the threads, which
        // are joined below.
        threads.emplace_back([&start, worker] {
            const Options target{.window = GetDesktopWindow(),
                                 .name = L"Worker " + std::to_wstring(worker),
                                 .collectMetrics = true};
            FrameMetrics own;
            startMetrics(own, target);
            // Puts the number into the drops line as well as the heading, which ties two separate
            // lines of a block to the same worker.
            own.superseded = static_cast<uint32_t>(worker);
            // A thread whose wait returns false prints nothing, and the line count below then
            // comes out short.
            if (start.arriveAndWait()) {
                for (int round = 0; round < rounds; ++round) {
                    printLoopEnd(own, target, 0);
                }
            }
        });
    }
    // All threads have to finish before the capture is stopped, or their last blocks would be
    // missing from the text.
    for (std::thread& thread : threads) {
        thread.join();
    }
    output.stop();

    const std::vector<std::string> lines = linesOf(output.text());
    const size_t blockLines = endOfWorker(0).size();
    // 8 workers with 20 rounds of 7 lines make 1,120 lines. The exact count also keeps the
    // indexing by whole blocks below within the vector.
    ASSERT_EQ(lines.size(), workers * rounds * blockLines);
    std::vector<int> blocks(workers);
    for (size_t at = 0; at < lines.size(); at += blockLines) {
        // Stays -1 when the heading cannot be scanned, so the range check fails before the number
        // is used as an index into blocks.
        int worker = -1;
        std::sscanf(lines[at + 1].c_str(), "Summary for \"Worker %d\"", &worker);
        ASSERT_TRUE(worker >= 0 && worker < workers) << "line " << at + 1 << ": " << lines[at + 1];
        const std::vector<std::string> expected = endOfWorker(worker);
        for (size_t line = 0; line < blockLines; ++line) {
            ASSERT_TRUE(lines[at + line].starts_with(expected[line])) << "line " << at + line << ": " << lines[at + line];
        }
        ++blocks[worker];
    }
    // The order of the blocks is free, but each worker must appear exactly 20 times.
    EXPECT_EQ(blocks, std::vector<int>(workers, rounds));
}

TEST_F(FrameMetricsTest, InterruptionOpenAtTheEndIsPendingAndLeftOutOfTheTotals)
{
    startMetrics(metrics, metricsOptions(true));
    metrics.recovered = 1; // one closed earlier, of a quarter second
    // A quarter of the frequency is 250 ms of ticks. With a single closed interruption the total
    // and the longest are the same.
    metrics.interruptionTotal = metrics.interruptionLongest = metrics.frequency / 4;

    openInterruption(metrics);
    const int64_t opened = metrics.interruptionStart;
    ASSERT_NE(opened, 0);
    // Waits for the counter to pass the first stamp. Otherwise a second call that wrongly took a
    // new stamp could read the same tick and go unnoticed.
    ASSERT_TRUE(testing::waitUntil([&] { return counterNow() > opened; }));
    openInterruption(metrics);
    EXPECT_EQ(metrics.interruptionStart, opened);

    // If the open interruption were counted, the total would be at least 1250 ms instead of the
    // 250.00 ms expected below.
    age(metrics.interruptionStart, 1.0);
    EXPECT_EQ(lineStarting(summaryOf(metrics, 0), "Geometry interruptions"),
              "Geometry interruptions: recovered 1, pending 1, total 250.00 ms, longest 250.00 ms");
}

class RecoveredLineTest : public FrameMetricsTest, public ::testing::WithParamInterface<bool> {};

// Closes two interruptions, one of 60 seconds and then one of 1 second. The shorter one comes last
// so that a longest value that was simply overwritten would be caught.
TEST_P(RecoveredLineTest, PresentClosesTheInterruptionAndTracesItOnlyWithTrace)
{
    const bool trace = GetParam();
    startMetrics(metrics, metricsOptions(true, trace));
    const ComPtr<StampedFrame> frame = frameAt(timestampNow());
    testing::CapturedStream output(stdout);
    // The ticks read before and after enclose both presents, so each printed tick must lie between
    // them.
    const ULONGLONG before = GetTickCount64();
    countFrameTaken(metrics);
    openInterruption(metrics);
    // Has to follow openInterruption, which takes the stamp, and precede the present, which
    // measures from it.
    age(metrics.interruptionStart, 60.0);
    recordPresentedFrame(metrics, frame.Get());
    // At this point the total holds the first interruption alone. Subtracting it from the final
    // total later gives the length of the second.
    const int64_t first = metrics.interruptionTotal;
    countFrameTaken(metrics);
    openInterruption(metrics);
    age(metrics.interruptionStart, 1.0);
    recordPresentedFrame(metrics, frame.Get());
    const ULONGLONG after = GetTickCount64();
    output.stop();

    EXPECT_EQ(metrics.recovered, 2u);
    // Zero is the value for no open interruption, which lets the next openInterruption take a new
    // stamp.
    EXPECT_EQ(metrics.interruptionStart, 0);
    EXPECT_GE(first, 60 * metrics.frequency);
    EXPECT_EQ(metrics.interruptionLongest, first);
    EXPECT_GE(metrics.interruptionTotal - first, metrics.frequency);
    EXPECT_LT(metrics.interruptionTotal - first, first);

    const std::vector<std::string> lines = linesOf(output.text());
    if (!trace) {
        EXPECT_TRUE(lines.empty()) << output.text();
        return;
    }
    ASSERT_EQ(lines.size(), 2u) << output.text();
    // Ticks times 1000 divided by the frequency gives milliseconds: 15,000,000 ticks at 10,000,000
    // a second are 1500 ms.
    const double durations[] = {first * 1000.0 / metrics.frequency,
                                (metrics.interruptionTotal - first) * 1000.0 / metrics.frequency};
    for (size_t index = 0; index < lines.size(); ++index) {
        unsigned long long tick = 0;
        double duration = -1;
        ASSERT_EQ(std::sscanf(lines[index].c_str(), "geometry recovered tick=%llu duration_ms=%lf", &tick, &duration),
                  2)
            << lines[index];
        EXPECT_GE(tick, before);
        EXPECT_LE(tick, after);
        // The tolerance is half a unit in the second decimal, which is what rounding to two
        // decimals can take away.
        EXPECT_NEAR(duration, durations[index], 0.005);
    }
}

INSTANTIATE_TEST_SUITE_P(Trace, RecoveredLineTest, ::testing::Bool());

TEST_F(FrameMetricsTest, DequeueDelaysAreAveragedOverSubmittedFrames)
{
    startMetrics(metrics, metricsOptions(true));
    const ComPtr<StampedFrame> frame = frameAt(timestampNow());
    // The delays of 3 s and 1 s add up to 4 s, so over two submitted frames the mean is at least
    // 2000 ms and the maximum at least 3000 ms. Real time spent in the test only adds to these,
    // hence the lower bounds.
    for (const double age : {3.0, 1.0}) {
        countFrameTaken(metrics);
        // The loop variable hides the fixture's method of the same name, so the call goes through
        // this. It follows countFrameTaken because that call sets the dequeue time anew for each
        // frame.
        this->age(metrics.dequeueTime, age);
        recordPresentedFrame(metrics, frame.Get());
    }

    const std::optional<MeanAndMax> dequeue = meanAndMax(summaryOf(metrics, 2), "Dequeue to Present return");
    ASSERT_TRUE(dequeue);
    EXPECT_GE(dequeue->max, 3000.0);
    EXPECT_GE(dequeue->mean, 2000.0);
    // Catches a sum that was not divided by the frame count: 4000 ms would be above the maximum.
    EXPECT_LT(dequeue->mean, dequeue->max);
}

struct TimestampCase {
    const char* name;
    // A function and not a value, so that the time is taken when the test runs. Parameters are
    // built when the tests are registered, and a stamp fixed then would be older by the length of
    // all tests run in between.
    INT64 (*time)();
    bool timed;
};

// GoogleTest finds this by its name and the parameter's type. Without it, failure messages would
// show the struct as raw bytes.
void PrintTo(const TimestampCase& timestampCase, std::ostream* stream)
{
    *stream << timestampCase.name;
}

class CaptureTimestampTest : public FrameMetricsTest, public ::testing::WithParamInterface<TimestampCase> {};

TEST_P(CaptureTimestampTest, OnlyATimestampInThePastCountsInTheMean)
{
    startMetrics(metrics, metricsOptions(true));
    const ComPtr<StampedFrame> frame = frameAt(GetParam().time());
    countFrameTaken(metrics);
    recordPresentedFrame(metrics, frame.Get());
    const std::vector<std::string> lines = summaryOf(metrics, 1);

    // The time is read once whether or not it turns out to be usable.
    EXPECT_EQ(frame->reads, 1);
    const std::optional<MeanAndMax> delay = meanAndMax(lines, "Nonnegative capture timestamp to Present return");
    const std::optional<std::string> late = lineStarting(lines, "Capture timestamps zero or later");
    if (GetParam().timed) {
        EXPECT_EQ(metrics.timedFrames, 1u);
        EXPECT_EQ(metrics.lateTimestamps, 0u);
        EXPECT_GE(metrics.captureToPresentTotal, 100000); // stamped 10 ms before
        // With one timed frame the maximum and the total are the same number, and so are the
        // printed mean and maximum below.
        EXPECT_EQ(metrics.captureToPresentMax, metrics.captureToPresentTotal);
        ASSERT_TRUE(delay) << ::testing::PrintToString(lines);
        EXPECT_GE(delay->mean, 10.0);
        EXPECT_EQ(delay->mean, delay->max);
        // Reading the line without a check is fine here, as the assertion on delay has already
        // found a line with this beginning.
        EXPECT_TRUE(lineStarting(lines, "Nonnegative capture timestamp")->ends_with(" (1 frames)"));
        EXPECT_FALSE(late);
    } else {
        EXPECT_EQ(metrics.timedFrames, 0u);
        EXPECT_EQ(metrics.lateTimestamps, 1u);
        // A rejected time must add nothing to the total, not even a negative difference.
        EXPECT_EQ(metrics.captureToPresentTotal, 0);
        EXPECT_FALSE(delay);
        EXPECT_EQ(late, "Capture timestamps zero or later than Present return: 1");
    }
}

// In units of 100 ns, 100000 is 10 ms and 36000000000 is one hour. An hour ahead leaves a slow
// host no chance of reaching the stamp before the present returns. The last argument names each
// test after its case.
INSTANTIATE_TEST_SUITE_P(
    Stamps, CaptureTimestampTest,
    ::testing::Values(TimestampCase{"Past", [] { return timestampNow() - 100000; }, true},
                      TimestampCase{"Zero", [] { return INT64{0}; }, false},
                      TimestampCase{"Negative", [] { return INT64{-1}; }, false},
                      TimestampCase{"AnHourAhead", [] { return timestampNow() + 36000000000; }, false}),
    [](const ::testing::TestParamInfo<TimestampCase>& info) { return info.param.name; });

TEST_F(FrameMetricsTest, UnreadableTimestampRaisesItsError)
{
    startMetrics(metrics, metricsOptions(true));
    // The frame also hands out a time of 0 along with the error, which is a value that would count
    // as a late timestamp if the result were ignored.
    const ComPtr<StampedFrame> frame = frameAt(0, devhost::objectClosedError);
    countFrameTaken(metrics);
    try {
        recordPresentedFrame(metrics, frame.Get());
        ADD_FAILURE() << "no error raised";
    } catch (const hresult_error& error) {
        EXPECT_EQ(error.code(), devhost::objectClosedError);
    }
    // Neither counter moves, so a failed read is not mistaken for a zero timestamp.
    EXPECT_EQ(metrics.timedFrames + metrics.lateTimestamps, 0u);
}

} // namespace
} // namespace orvalin
