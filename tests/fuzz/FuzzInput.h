#pragma once

// Helpers shared by the fuzz targets: reading choices from the fuzzer's bytes,
// and failing loudly so that both libFuzzer and our driver see a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

namespace fuzzing
{
// Reads values from the input; once it is used up, every read gives zeros.
class FuzzInput
{
public:
    FuzzInput (const std::uint8_t* bytes, std::size_t size) : data (bytes), remaining (size) {}

    bool empty() const { return remaining == 0; }

    std::uint8_t byte()
    {
        if (remaining == 0)
            return 0;
        --remaining;
        return *data++;
    }

    template <typename T>
    T raw()
    {
        T value {};
        const std::size_t n = remaining < sizeof (T) ? remaining : sizeof (T);
        std::memcpy (&value, data, n);
        data += n;
        remaining -= n;
        return value;
    }

    // One of a table's entries (a table is never empty).
    template <typename Table>
    const auto& pick (const Table& table)
    {
        return table[byte() % std::size (table)];
    }

    // Up to `maximum` of the input's next bytes.
    const std::uint8_t* take (std::size_t maximum, std::size_t& taken)
    {
        taken = remaining < maximum ? remaining : maximum;
        const auto* start = data;
        data += taken;
        remaining -= taken;
        return start;
    }

private:
    const std::uint8_t* data;
    std::size_t remaining;
};

// The values hosts and damaged projects have been seen to send, and then any float.
inline float hostileValue (FuzzInput& in)
{
    static const float table[] = { std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   0.0f, 0.5f, 1.0f, -1.0f, 2.0f, 50.0f, 100.0f, 1.0e4f, 1.0e9f, -1.0e9f,
                                   1.0e-40f, 3.0e38f, -3.4e38f };
    const std::uint8_t choice = in.byte();
    return choice < 2 * std::size (table) ? table[choice % std::size (table)] : in.raw<float>();
}

[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

// Finite and not subnormal: what every output sample must be.
inline bool isAudible (float x)
{
    return std::isfinite (x) && (x == 0.0f || std::abs (x) >= std::numeric_limits<float>::min());
}
} // namespace fuzzing
