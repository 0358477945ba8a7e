// Prints the C runtime's results for the maths functions the DSP calls, over
// a spread of arguments, bit for bit: run on Linux and under Wine, the lines
// that differ name the functions whose rounding differs between the two.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
template <typename Float>
std::uint64_t bitsOf (Float x)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &x, sizeof (x));
    return bits;
}

template <typename Function>
void probe (const char* name, Function f, double from, double to)
{
    std::uint64_t digest = 1469598103934665603ull;
    for (int i = 0; i <= 100000; ++i)
    {
        const double x = from + (to - from) * i / 100000.0;
        digest = (digest ^ bitsOf (f (x))) * 1099511628211ull;
    }
    std::printf ("%s %016llx\n", name, (unsigned long long) digest);
}
} // namespace

int main()
{
    probe ("exp", [] (double x) { return std::exp (x); }, -40.0, 10.0);
    probe ("expf", [] (double x) { return std::exp ((float) x); }, -40.0, 10.0);
    probe ("pow", [] (double x) { return std::pow (10.0, x); }, -8.0, 4.0);
    probe ("powf", [] (double x) { return std::pow (10.0f, (float) x); }, -8.0, 4.0);
    probe ("sqrt", [] (double x) { return std::sqrt (x); }, 0.0, 1000.0);
    probe ("tan", [] (double x) { return std::tan (x); }, 0.0, 1.5);
    probe ("sin", [] (double x) { return std::sin (x); }, -7.0, 7.0);
    probe ("cos", [] (double x) { return std::cos (x); }, -7.0, 7.0);
    probe ("log10", [] (double x) { return std::log10 (x); }, 1.0e-9, 10.0);
    probe ("exp2", [] (double x) { return std::exp2 (x); }, -30.0, 10.0);
    return 0;
}
