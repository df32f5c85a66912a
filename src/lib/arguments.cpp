#include "lib/arguments.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zelt {
namespace {

constexpr std::string_view channel_marker = "__CHANNEL__:";

// Debug-style quoting: the page sees the string the way the reason quotes it.
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

// Shortest round-trip text without exponent; integral values keep a ".0".
std::string float_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    std::string s(buf, ec == std::errc{} ? end : buf);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

// Reads exactly four hex digits starting at `at`. The first check keeps the subtraction from
// wrapping, and the end check refuses input such as "12G4".
std::optional<std::uint32_t> hex4(std::string_view text, std::size_t at) {
    if (at > text.size() || text.size() - at < 4) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + 4, value, 16);
    if (ec != std::errc{} || end != text.data() + at + 4) return std::nullopt;
    return value;
}

bool is_high_surrogate(std::optional<std::uint32_t> u) { return u && *u >= 0xD800 && *u <= 0xDBFF; }
bool is_low_surrogate(std::optional<std::uint32_t> u) { return u && *u >= 0xDC00 && *u <= 0xDFFF; }

struct SurrogateScan {
    std::string text;  // the input with every lone surrogate escape written as U+FFFD
    // Top-level keys whose value held a lone surrogate at any depth.
    std::set<std::string, std::less<>> keys;
};

// Walks the JSON text token by token, tracking which top-level key a string
// belongs to. Text that is not JSON passes through for the parser to refuse.
SurrogateScan scan_lone_surrogates(std::string_view in) {
    SurrogateScan scan;
    scan.text.reserve(in.size());
    // depth counts only brackets outside strings, because each string is consumed whole below.
    int depth = 0;
    bool top_is_object = false;
    bool expect_key = false;
    std::optional<std::string> current_key;
    std::size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        if (c != '"') {
            if (c == '{' || c == '[') {
                ++depth;
                // Keys are tracked only for an outermost object: at depth 1, ',' expects a new key
                // and ':' ends it.
                if (depth == 1 && c == '{') top_is_object = expect_key = true;
            } else if (c == '}' || c == ']') {
                --depth;
            } else if (depth == 1 && c == ',') {
                expect_key = true;
            } else if (depth == 1 && c == ':') {
                expect_key = false;
            }
            scan.text += c;
            ++i;
            continue;
        }
        // Decided at the opening quote, before the string is consumed.
        const bool is_key = depth == 1 && top_is_object && expect_key;
        const std::size_t start = scan.text.size();
        bool lone = false;
        scan.text += '"';
        ++i;
        while (i < in.size() && in[i] != '"') {
            // Ordinary characters, and a backslash that is the last byte, are copied unchanged.
            if (in[i] != '\\' || i + 1 >= in.size()) {
                scan.text += in[i++];
                continue;
            }
            if (in[i + 1] == 'u') {
                auto unit = hex4(in, i + 2);
                if (is_high_surrogate(unit) && i + 8 <= in.size() && in.compare(i + 6, 2, "\\u") == 0 &&
                    is_low_surrogate(hex4(in, i + 8))) {
                    scan.text.append(in.substr(i, 12));
                    i += 12;
                    continue;
                }
                if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
                    scan.text += "\\uFFFD";
                    i += 6;
                    lone = true;
                    continue;
                }
            }
            // Any other escape is copied as two characters, so an escaped quote does not end the
            // string.
            scan.text.append(in.substr(i, 2));
            i += 2;
        }
        // An unterminated string gets no closing quote, so the parser refuses the text.
        if (i < in.size()) {
            scan.text += '"';
            ++i;
        }
        if (is_key) {
            // The key is decoded by the JSON parser from the rewritten text, so escapes in a key
            // compare as the characters they stand for. A key that does not parse clears
            // current_key.
            auto key = nlohmann::json::parse(std::string_view(scan.text).substr(start), nullptr, false);
            current_key = key.is_string() ? std::optional<std::string>(key.get<std::string>()) : std::nullopt;
            expect_key = false;
        } else if (lone && depth >= 1 && top_is_object && current_key) {
            scan.keys.insert(*current_key);
        }
    }
    return scan;
}

}  // namespace

Result<Arguments> parse_arguments(std::string_view json_text) {
    auto scan = scan_lone_surrogates(json_text);
    Arguments args;
    args.value = nlohmann::json::parse(scan.text, nullptr, false);
    if (args.value.is_discarded()) return fail("the arguments are not JSON");
    args.lone_surrogate_keys = std::move(scan.keys);
    return args;
}

// Used in wrong-type messages, e.g. integer `5` or string "a\"b"; binary values are described as
// sequence.
std::string describe_json_kind(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::null: return "null";
        case T::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case T::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case T::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case T::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
        case T::string: return "string " + quote(value.get_ref<const std::string&>());
        case T::array: return "sequence";
        case T::binary: return "sequence";
        case T::object: return "map";
        case T::discarded: break;
    }
    return "null";
}

// The marker may appear anywhere in the text, and everything after it must be decimal digits that
// fit in 32 bits. "__CHANNEL__:42" gives 42, while "__CHANNEL__:42x", "__CHANNEL__:" and any value
// above 4294967295 give nullopt.
std::optional<std::uint32_t> parse_channel_reference(std::string_view text) {
    auto at = text.find(channel_marker);
    if (at == std::string_view::npos) return std::nullopt;
    auto digits = text.substr(at + channel_marker.size());
    if (digits.empty()) return std::nullopt;
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

// Every reader error carries the key and the command name before the reason.
Error ArgumentReader::framed(std::string_view key, const std::string& reason) const {
    return fail("invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + reason);
}

Error ArgumentReader::wrong_type(std::string_view key, const nlohmann::json& value, std::string_view expected) const {
    return framed(key, "invalid type: " + describe_json_kind(value) + ", expected " + std::string(expected));
}

// Refusals come in this order: a bytes payload, then a present key marked as holding a lone
// surrogate, then a missing key. Arguments that are not an object report every key as missing.
Result<const nlohmann::json*> ArgumentReader::lookup(std::string_view key) const {
    if (m_args.raw_bytes) {
        return framed(key, "command " + m_command + " expected a value for key " + std::string(key) +
                               " but the IPC call used a bytes payload");
    }
    if (m_args.value.is_object()) {
        auto it = m_args.value.find(key);
        if (it != m_args.value.end()) {
            if (m_args.lone_surrogate_keys.contains(key))
                return framed(key,
                              "the value holds a lone UTF-16 surrogate (half of a character), which is not "
                              "Unicode text");
            return &*it;
        }
    }
    return framed(key, "command " + m_command + " missing required key " + std::string(key));
}

Result<std::string> ArgumentReader::text(std::string_view key, TextKind kind) const {
    auto found = lookup(key);
    if (!found) return std::move(found).take_error();
    const auto& v = **found;
    if (!v.is_string()) return wrong_type(key, v, kind == TextKind::borrowed_string ? "a borrowed string" : "a string");
    return v.get<std::string>();
}

Result<std::string> ArgumentReader::path(std::string_view key, TextKind kind) const {
    auto found = text(key, kind);
    // The NUL check runs only on a successful text; an earlier error passes through unchanged.
    if (found && found->find('\0') != std::string::npos)
        return framed(key, "the path holds a NUL byte, which no file name can contain");
    return found;
}

Result<bool> ArgumentReader::boolean(std::string_view key) const {
    auto found = lookup(key);
    if (!found) return std::move(found).take_error();
    const auto& v = **found;
    if (!v.is_boolean()) return wrong_type(key, v, "a boolean");
    return v.get<bool>();
}

Result<std::vector<std::string>> ArgumentReader::texts(std::string_view key) const {
    auto found = lookup(key);
    if (!found) return std::move(found).take_error();
    const auto& v = **found;
    if (!v.is_array()) return wrong_type(key, v, "a sequence");
    std::vector<std::string> out;
    for (const auto& element : v) {
        // The first non-string element fails the whole list, and the message describes that
        // element, not the array.
        if (!element.is_string()) return wrong_type(key, element, "a string");
        out.push_back(element.get<std::string>());
    }
    return out;
}

// A value of any other kind is treated like an absent key.
std::optional<std::string> ArgumentReader::optional_text(std::string_view key) const {
    const auto* v = optional_value(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

const nlohmann::json* ArgumentReader::optional_value(std::string_view key) const {
    // Returns null for bytes payloads, non-object arguments and keys marked with a lone surrogate,
    // without the error lookup would give for them.
    if (m_args.raw_bytes || !m_args.value.is_object() || m_args.lone_surrogate_keys.contains(key)) return nullptr;
    auto it = m_args.value.find(key);
    return it == m_args.value.end() ? nullptr : &*it;
}

Result<std::uint16_t> ArgumentReader::u16(std::string_view key) const {
    auto found = lookup(key);
    if (!found) return std::move(found).take_error();
    const auto& v = **found;
    // nlohmann::json stores parsed non-negative integers as unsigned and negative ones as signed,
    // so both kinds are checked. 70000 and -1 fail with "invalid value", while a float such as 5.0
    // fails with "invalid type".
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > std::numeric_limits<std::uint16_t>::max())
            return framed(key, "invalid value: integer `" + std::to_string(n) + "`, expected u16");
        return static_cast<std::uint16_t>(n);
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n < 0 || n > std::numeric_limits<std::uint16_t>::max())
            return framed(key, "invalid value: integer `" + std::to_string(n) + "`, expected u16");
        return static_cast<std::uint16_t>(n);
    }
    return wrong_type(key, v, "u16");
}

Result<nlohmann::json> ArgumentReader::sequence(std::string_view key) const {
    auto found = lookup(key);
    if (!found) return std::move(found).take_error();
    const auto& v = **found;
    if (!v.is_array()) return wrong_type(key, v, "a sequence");
    return v;
}

Result<Channel> ArgumentReader::channel(std::string_view key, const ApplicationHandle& app) const {
    auto found = lookup(key);
    if (!found) return std::move(found).take_error();
    const auto& v = **found;
    if (!v.is_string()) return wrong_type(key, v, "a string");
    const auto& s = v.get_ref<const std::string&>();
    auto id = parse_channel_reference(s);
    // Unlike the other reader errors, this message does not name the key or the command.
    if (!id) return fail("invalid channel value `" + s + "`, expected a string in the `__CHANNEL__:ID` format");
    return Channel(*id, app);
}

}  // namespace zelt
