#pragma once

// How many stand-in objects of each kind are alive, so that a stand-in, or a user of
// one, that keeps objects after their work is done shows as a count that stays up.

#include <array>
#include <cstddef>

namespace orvalin::devhost {

enum class LiveKind {
    CaptureItem,
    CaptureSession,
    FramePool,
    PoolBuffer,
    CaptureFrame,
    CaptureSurface,
    Direct3DDevice,
    SwapChain,
    CompositionDevice,
    CompositionTarget,
    Visual,
};

inline constexpr std::array<const char*, 11> liveKindNames{
    "capture items", "capture sessions", "frame pools", "pool buffers",        "frames",  "surfaces",
    "Direct3D devices", "swap chains",   "composition devices", "composition targets", "visuals"};

// Counts one object of its kind for as long as it lives: a member of each stand-in.
class Alive {
public:
    explicit Alive(LiveKind kind) noexcept;
    ~Alive();
    Alive(const Alive&) = delete;
    Alive& operator=(const Alive&) = delete;

private:
    const LiveKind kind_;
};

long aliveCount(LiveKind kind) noexcept;

} // namespace orvalin::devhost
