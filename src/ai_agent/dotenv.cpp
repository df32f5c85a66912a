#include "ai_agent/dotenv.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>

#include "lib/regular_file.hpp"
#include "lib/text.hpp"

namespace zelt::ai_agent {
namespace {

// A line's blanks; a line feed never is one, it ends the line.
constexpr std::string_view blanks = " \t\r";

bool is_blank(char c) { return blanks.find(c) != std::string_view::npos; }

std::string_view trim_blanks(std::string_view s) { return trim(s, blanks); }

bool valid_name(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
    return true;
}

// Reads a value starting at text[pos]; may span lines when quoted. Answers
// the value and moves pos past the line it ends on; nullopt when a quote is
// never closed.
std::optional<std::string> read_value(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    auto line_end = [&](std::size_t from) {
        auto e = text.find('\n', from);
        return e == std::string_view::npos ? text.size() : e;
    };
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        const char quote = text[pos++];
        std::string value;
        while (pos < text.size() && text[pos] != quote) {
            char c = text[pos++];
            if (quote == '"' && c == '\\' && pos < text.size()) {
                char e = text[pos++];
                switch (e) {
                    case 'n': value += '\n'; break;
                    case 't': value += '\t'; break;
                    case 'r': value += '\r'; break;
                    case '"':
                    case '\\':
                    case '$': value += e; break;
                    default:
                        value += '\\';
                        value += e;
                        break;
                }
                continue;
            }
            value += c;
        }
        if (pos >= text.size()) return std::nullopt;
        pos = line_end(pos + 1);
        return value;
    }
    std::size_t end = line_end(pos);
    std::string_view raw = text.substr(pos, end - pos);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '#' && (i == 0 || is_blank(raw[i - 1]))) {
            raw = raw.substr(0, i);
            break;
        }
    }
    pos = end;
    return std::string(trim_blanks(raw));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_dotenv(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim_blanks(text.substr(pos, end - pos));
        std::size_t eq = line.find('=');
        if (line.empty() || line.front() == '#' || eq == std::string_view::npos) {
            pos = end + 1;
            continue;
        }
        std::string_view name = trim_blanks(line.substr(0, eq));
        if (name.substr(0, 7) == "export ") name = trim_blanks(name.substr(7));
        if (!valid_name(name)) {
            pos = end + 1;
            continue;
        }
        // Where the value starts in the whole text, so quoted values may span lines.
        std::size_t value_pos = static_cast<std::size_t>(line.data() - text.data()) + eq + 1;
        auto value = read_value(text, value_pos);
        if (!value) break;  // an unclosed quote runs to the end of the file
        out.emplace_back(std::string(name), std::move(*value));
        pos = value_pos + 1;
    }
    return out;
}

std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start) {
    std::error_code ec;
    auto dir = std::filesystem::absolute(start, ec);
    if (ec) return std::nullopt;
    for (;;) {
        auto candidate = dir / ".env";
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
        if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
        dir = dir.parent_path();
    }
}

namespace {

// A file that anyone but the user may write chooses what the user's requests
// carry (the gateway key among them) and what the programs we start inherit.
std::optional<std::string> untrusted_reason(const std::filesystem::path& path, const struct stat& file) {
    const uid_t user = ::geteuid();
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode) && entry.st_uid != user)
        return "it is a link of another user";
    if (file.st_uid != user) return "it is not the user's own";
    if ((file.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "its group or others may write it";
    if (file.st_size > static_cast<off_t>(max_dotenv_bytes)) return "it is larger than 1 MiB";
    return std::nullopt;
}

}  // namespace

void load_dotenv(const std::filesystem::path& start, Environment& env, std::span<const std::string> never_set) {
    auto path = find_dotenv(start);
    if (!path) return;
    auto opened = open_regular_file(path->string());
    auto* file = std::get_if<RegularFile>(&opened);
    if (!file) return;
    if (auto reason = untrusted_reason(*path, file->info)) {
        // The search ends here too: a file further up is no nearer to the user's intent.
        std::cerr << "zelt: the .env file " << path->string() << " is skipped: " << *reason << std::endl;
        return;
    }
    std::string text;
    char buffer[16384];
    const int read = read_to_end(file->fd.get(), buffer, sizeof buffer, [&](const char* data, std::size_t size) {
        text.append(data, size);
        return text.size() <= max_dotenv_bytes;
    });
    if (read != 0) return;
    for (const auto& [name, value] : parse_dotenv(text)) {
        if (value.find('\0') != std::string::npos) continue;
        if (std::find(never_set.begin(), never_set.end(), name) != never_set.end()) continue;
        env.set_if_unset(name, value);
    }
}

}  // namespace zelt::ai_agent
