#pragma once

namespace zr
{
// The curves a circuit can run.
enum class ShaperType : int
{
    Soft,
    Medium,
    Hard
};
} // namespace zr
