/*
 * Turns parsed EXIF fields into report text. display_text routes each directory and tag to a rule:
 * decimal rationals, exposure as 1/x, dates, flash bits, lookup tables, GPS references or degrees.
 * Every rule falls back to generic_text when the value lacks the expected type or shape.
 * generic_text renders any field by its type through the ExifField accessors and escapes text so
 * the output stays printable ASCII.
 */
#include "image_privacy/report/exif_display.hpp"

#include <array>
#include <cstdio>

#include "image_privacy/report/number_text.hpp"

namespace zelt::image_privacy {
namespace {

constexpr char k_hex[] = "0123456789abcdef";

void append_hex_byte(std::string& out, std::uint8_t b) {
    out += k_hex[b >> 4];
    out += k_hex[b & 0x0F];
}

// Quote and backslash are escaped, other printable ASCII is kept, and any other byte becomes \x
// and two lowercase hex digits: 0x0A gives \x0a.
void append_quoted(std::string& out, std::span<const std::uint8_t> text) {
    out += '"';
    for (std::uint8_t b : text) {
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b >= 0x20 && b <= 0x7E) {
            out += static_cast<char>(b);
        } else {
            out += "\\x";
            append_hex_byte(out, b);
        }
    }
    out += '"';
}

std::string rational_text(Rational r) { return shortest_decimal(r.to_double()); }

// Decimal rule: every rational as a shortest double.
std::string decimal_text(const ExifField& f) {
    if (!f.is(ExifType::rational)) return generic_text(f);
    std::string out;
    for (std::uint32_t i = 0; i < f.components(); ++i) {
        if (i) out += ", ";
        out += rational_text(*f.rational_at(i));
    }
    return out;
}

std::string exposure_text(const ExifField& f) {
    auto r = f.rational_at(0);
    if (!r) return generic_text(f);
    // Values of 1 or more print as a decimal, and smaller ones as 1 over den/num: 10/2500 gives
    // "1/250". A zero numerator falls back to the generic text.
    if (r->num >= r->den) return rational_text(*r);
    if (r->num != 0) return "1/" + shortest_decimal(static_cast<double>(r->den) / static_cast<double>(r->num));
    return generic_text(f);
}

std::string date_time_text(const ExifField& f) {
    auto parts = f.texts();
    // Needs 19 characters in the form dddd:dd:dd dd:dd:dd, with colons at 4, 7, 13 and 16 and a
    // space at 10. It becomes dddd-dd-dd dd:dd:dd, and all blanks, with or without the colons,
    // read "unknown".
    if (parts.empty() || parts[0].size() < 19) return generic_text(f);
    auto t = parts[0].first(19);
    bool all_blank = true, blank_with_colons = true, layout = true, digits = true;
    for (std::size_t i = 0; i < 19; ++i) {
        bool colon_pos = i == 4 || i == 7 || i == 13 || i == 16;
        if (t[i] != ' ') all_blank = false;
        if (colon_pos ? t[i] != ':' : t[i] != ' ') blank_with_colons = false;
        if (colon_pos && t[i] != ':') layout = false;
        if (i == 10 && t[i] != ' ') layout = false;
        if (!colon_pos && i != 10 && (t[i] < '0' || t[i] > '9')) digits = false;
    }
    if (all_blank || blank_with_colons) return "unknown";
    if (!layout || !digits) return generic_text(f);
    std::string s(t.begin(), t.end());
    return s.substr(0, 4) + "-" + s.substr(5, 2) + "-" + s.substr(8, 2) + " " + s.substr(11, 2) + ":" +
           s.substr(14, 2) + ":" + s.substr(17, 2);
}

std::string flash_text(const ExifField& f) {
    auto v = f.unsigned_at(0);
    if (!v) return generic_text(f);
    static constexpr std::array<const char*, 4> k_return = {", no return light detection function",
                                                            ", return light status 1 (reserved)",
                                                            ", return light not detected", ", return light detected"};
    static constexpr std::array<const char*, 4> k_mode = {", auto mode 0 (unknown)", ", forced", ", suppressed",
                                                          ", auto"};
    // Bit 0 gives fired, bits 1-2 index the return text, bits 3-4 the mode, then bits 5 and 6, and
    // 128 or more marks high bits. 25 gives "fired, no return light detection function, auto".
    std::string out = (*v & 1) ? "fired" : "not fired";
    out += k_return[(*v >> 1) & 3];
    out += k_mode[(*v >> 3) & 3];
    if (*v & 0x20) out += ", no function present";
    if (*v & 0x40) out += ", red-eye reduction";
    if (*v >= 128) out += ", unknown MSB bits";
    return out;
}

template <std::size_t N>
std::string table_text(const ExifField& f, std::uint32_t first, const std::array<const char*, N>& names,
                       const char* rule_name) {
    auto v = f.unsigned_at(0);
    // first is the value of names[0], and *v >= first is tested before subtracting so no unsigned
    // wrap occurs. For orientation, 1 gives names[0] and 9 gives "[reserved orientation 9]".
    if (v && *v >= first && *v - first < N) return names[*v - first];
    return std::string("[reserved ") + rule_name + " " + generic_text(f) + "]";
}

std::string gps_reference_text(const ExifField& f) {
    auto parts = f.texts();
    // Accepts only a single capital letter; anything else is shown generically.
    if (!parts.empty() && parts[0].size() == 1 && parts[0][0] >= 'A' && parts[0][0] <= 'Z')
        return std::string(1, static_cast<char>(parts[0][0]));
    return generic_text(f);
}

std::string gps_degrees_text(const ExifField& f) {
    // Reads the first three rationals as degrees, minutes and seconds; any further components are
    // not shown.
    if (!f.is(ExifType::rational) || f.components() < 3) return generic_text(f);
    return rational_text(*f.rational_at(0)) + " deg " + rational_text(*f.rational_at(1)) + " min " +
           rational_text(*f.rational_at(2)) + " sec";
}

}  // namespace

std::string generic_text(const ExifField& f) {
    std::string out;
    if (!f.known_type()) {
        // A type of unknown size has no bytes read, so its raw type, count and offset word are
        // shown instead.
        char buf[96];
        std::snprintf(buf, sizeof buf, "unknown value (type=%u, count=%u, offset=0x%x)", unsigned(f.type),
                      unsigned(f.count), unsigned(f.offset_word));
        return buf;
    }
    if (f.is(ExifType::ascii)) {
        auto parts = f.texts();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) out += ", ";
            append_quoted(out, parts[i]);
        }
        return out;
    }
    if (f.is(ExifType::undefined)) {
        out = "0x";
        for (std::uint8_t b : f.bytes) append_hex_byte(out, b);
        return out;
    }
    // Each accessor answers only for its own type, so the first that gives a value picks the
    // format. A float is printed at float precision so its own shortest digits appear.
    for (std::uint32_t i = 0; i < f.components(); ++i) {
        if (i) out += ", ";
        if (auto u = f.unsigned_at(i)) {
            out += std::to_string(*u);
        } else if (auto s = f.signed_at(i)) {
            out += std::to_string(*s);
        } else if (auto r = f.rational_at(i)) {
            out += std::to_string(r->num) + "/" + std::to_string(r->den);
        } else if (auto sr = f.srational_at(i)) {
            out += std::to_string(sr->num) + "/" + std::to_string(sr->den);
        } else if (f.is(ExifType::float_)) {
            out += shortest_decimal(static_cast<float>(*f.real_at(i)));
        } else if (auto d = f.real_at(i)) {
            out += shortest_decimal(*d);
        }
    }
    return out;
}

std::string display_text(const ExifField& f) {
    static constexpr std::array<const char*, 8> k_orientation = {
        "row 0 at top and column 0 at left",     "row 0 at top and column 0 at right",
        "row 0 at bottom and column 0 at right", "row 0 at bottom and column 0 at left",
        "row 0 at left and column 0 at top",     "row 0 at right and column 0 at top",
        "row 0 at right and column 0 at bottom", "row 0 at left and column 0 at bottom"};
    static constexpr std::array<const char*, 3> k_unit = {"no absolute unit", "inch", "cm"};
    static constexpr std::array<const char*, 2> k_white = {"auto white balance", "manual white balance"};

    switch (f.directory) {
        case Directory::tiff:
            switch (f.tag) {
                case 0x0112: return table_text(f, 1, k_orientation, "orientation");
                case 0x011A:
                case 0x011B: return decimal_text(f);
                case 0x0128: return table_text(f, 1, k_unit, "resolution unit");
                default: return generic_text(f);
            }
        case Directory::exif:
            switch (f.tag) {
                case 0x829A: return exposure_text(f);
                case 0x829D:
                case 0x920A: return decimal_text(f);
                case 0x9003:
                case 0x9004: return date_time_text(f);
                case 0x9209: return flash_text(f);
                case 0xA403: return table_text(f, 0, k_white, "white balance mode");
                default: return generic_text(f);
            }
        case Directory::gps:
            switch (f.tag) {
                case 0x0001:
                case 0x0003: return gps_reference_text(f);
                case 0x0002:
                case 0x0004: return gps_degrees_text(f);
                default: return generic_text(f);
            }
        case Directory::interop: return generic_text(f);
    }
    // Reached only for a directory value outside the four cases.
    return generic_text(f);
}

}  // namespace zelt::image_privacy
