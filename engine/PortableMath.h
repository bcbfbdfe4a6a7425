#pragma once

// The float functions of <cmath> the sound depends on, computed by their double versions and rounded
// once. C runtimes differ in the last bit of their float functions (glibc's and MinGW-w64's cosf,
// log10f and tanhf disagree on a tenth of all inputs, powf on one in a thousand), so the Linux and
// the Windows builds would play different samples for the same settings; rounded from double, they
// agree. sqrt needs no such care: IEEE 754 rounds it exactly.
#include <cmath>

namespace vl::portable
{
inline float cos(float x) noexcept
{
    return static_cast<float>(std::cos(static_cast<double>(x)));
}
inline float sin(float x) noexcept
{
    return static_cast<float>(std::sin(static_cast<double>(x)));
}
inline float tanh(float x) noexcept
{
    return static_cast<float>(std::tanh(static_cast<double>(x)));
}
inline float exp(float x) noexcept
{
    return static_cast<float>(std::exp(static_cast<double>(x)));
}
inline float log10(float x) noexcept
{
    return static_cast<float>(std::log10(static_cast<double>(x)));
}
inline float pow(float base, float exponent) noexcept
{
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}
} // namespace vl::portable
