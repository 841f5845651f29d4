// What the benchmarks share: the data both measure, figures as text without the process locale,
// the clock, and one line per figure beside its target.
#pragma once

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>

namespace bench {

// Rows of a two-index parameter over sets of kRowsI and kRowsJ labels, moved in batches of kBatch;
// label costs in a set of kFewLabels against one of kManyLabels.
inline constexpr int kRowsI = 1'000;
inline constexpr int kRowsJ = 10'000;
inline constexpr long long kRows = static_cast<long long>(kRowsI) * kRowsJ;
inline constexpr int kBatch = 1024;
inline constexpr int kFewLabels = 10'000;
inline constexpr int kManyLabels = 1'000'000;
// Cost per label, 1M against 10k, below.
inline constexpr double kLabelRatioTarget = 2;

// Fixed-point text of `value` with `decimals` digits after the point.
inline std::string fixed(double value, int decimals) {
  std::array<char, 64> text{};
  const auto [end, ec] =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
  return ec == std::errc{} ? std::string(text.data(), end) : std::string("?");
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void report(const char* what, const std::string& figure, const std::string& target, bool pass) {
  std::printf("%-9s %-74s target %-16s %s\n", what, figure.c_str(), target.c_str(), pass ? "PASS" : "FAIL");
}

}  // namespace bench
