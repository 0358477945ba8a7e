#pragma once

#include "Shapers.h"

#include <iterator>

namespace zr
{
// The circuits, one row each, in page order: the name shown (also the art's
// suffix), the name command lines take, and the shaper curve it runs.
struct Circuit
{
    const char* name;
    const char* key;
    ShaperType shaper;
};

inline constexpr Circuit circuits[] = {
    { "Rare", "rare", ShaperType::Soft },
    { "Medium", "medium", ShaperType::Medium },
    { "Well", "well", ShaperType::Hard },
};
inline constexpr int numCircuits = int (std::size (circuits));
} // namespace zr
