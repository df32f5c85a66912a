/*
 * Turns doubles and floats into report text with std::to_chars in fixed notation. Without a
 * precision, to_chars gives the shortest digits that read back to the same value; with one, it
 * rounds the stored binary value. Non-finite inputs never reach to_chars and get fixed words
 * instead.
 */
#include "image_privacy/report/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace zelt::image_privacy {
namespace {

template <class F>
std::string non_finite_text(F value) {
    // NaN is tested first because it compares neither below nor above zero.
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-inf" : "inf";
}

template <class F>
std::string shortest(F value) {
    if (!std::isfinite(value)) return non_finite_text(value);
    // Fixed notation of a double never needs more than ~330 characters.
    std::array<char, 400> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    return std::string(buf.data(), res.ptr);
}

}  // namespace

std::string shortest_decimal(double value) { return shortest(value); }
std::string shortest_decimal(float value) { return shortest(value); }

std::string fixed_places(double value, int places) {
    if (!std::isfinite(value)) return non_finite_text(value);
    std::array<char, 400> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, places);
    return std::string(buf.data(), res.ptr);
}

}  // namespace zelt::image_privacy
