#pragma once
// Number texts of the report: shortest round-trip decimals without exponent,
// and fixed places rounded from the stored double (ties to even).
#include <string>

namespace zelt::image_privacy {

// 2.8, 72, 0.0000001, -79.948862; "inf", "-inf", "NaN" for non-finite values.
std::string shortest_decimal(double value);
std::string shortest_decimal(float value);

// value with exactly `places` decimals: 0.125 -> "0.12".
std::string fixed_places(double value, int places);

}  // namespace zelt::image_privacy
