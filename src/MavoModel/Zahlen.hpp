// Checked number conversions: a floating-point value becomes an integer only when it is finite and in range,
// because the plain C++ conversion is undefined otherwise; decimal text becomes a number only when it fits.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

namespace mavo::model {

// The value truncated towards zero, or nothing when it is not finite or does not fit into I.
template <class I, class F>
requires std::is_integral_v<I> && std::is_floating_point_v<F> std::optional<I> ganzzahlAus(F wert) {
  if (!std::isfinite(wert)) return std::nullopt;
  F t = std::trunc(wert);
  // Compare against the first value past the range: exactly representable as a power of two.
  const F grenzeOben = std::ldexp(F(1), std::numeric_limits<I>::digits);
  if constexpr (std::is_signed_v<I>) {
    const F grenzeUnten = -grenzeOben;
    if (t < grenzeUnten || t >= grenzeOben) return std::nullopt;
  } else {
    if (t < F(0) || t >= grenzeOben) return std::nullopt;
  }
  return static_cast<I>(t);
}

// As ganzzahlAus, but values out of range are clamped and NaN gives `sonst`.
template <class I, class F>
requires std::is_integral_v<I> && std::is_floating_point_v<F> I ganzzahlBegrenzt(F wert, I sonst = 0) {
  if (std::isnan(wert)) return sonst;
  if (auto i = ganzzahlAus<I>(wert)) return *i;
  return wert > 0 ? std::numeric_limits<I>::max() : std::numeric_limits<I>::min();
}

// Saturating unsigned 64-bit arithmetic for sizes, positions and times read from files: a result beyond 64
// bits becomes the largest value instead of wrapping round.
inline std::uint64_t plusBegrenzt(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}
inline std::uint64_t malBegrenzt(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}
// a × mal ÷ durch with a 128-bit product, cut to a whole number; `durch` must not be 0.
inline std::uint64_t malDurchBegrenzt(std::uint64_t a, std::uint64_t mal, std::uint64_t durch) {
  __extension__ using u128 = unsigned __int128;
  const u128 w = static_cast<u128>(a) * mal / durch;
  return w > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                       : static_cast<std::uint64_t>(w);
}

// An unsigned decimal number with an optional "+"; nothing when it does not read or overflows.
inline std::optional<std::uint64_t> vorzeichenlos(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t w = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(w, 10u, &w) || __builtin_add_overflow(w, static_cast<unsigned>(c - '0'), &w))
      return std::nullopt;
  }
  return w;
}

}  // namespace mavo::model
