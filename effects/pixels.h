#pragma once

#include <string_view>

namespace orvalin {

// The HLSL of every effect pass, compiled at run time; handed to the compiler with its
// exact length, so it needs no terminator.
extern const std::string_view pixelsSource;

} // namespace orvalin
