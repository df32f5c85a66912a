#pragma once
// `.env` files: KEY=VALUE lines loaded into the environment without ever
// replacing a variable that is already set.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/environment.hpp"

namespace zelt::ai_agent {

// The assignments of a file's text, in order. Blank lines, comments ("#")
// and malformed lines are skipped; "export " before a name is allowed; values
// may be bare (an unquoted " #" starts a comment), 'single-quoted' (taken as
// they stand) or "double-quoted" (\n, \t, \", \\ and \$ escapes).
std::vector<std::pair<std::string, std::string>> parse_dotenv(std::string_view text);

// `.env` in start or, failing that, in the nearest directory above it that
// has one.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

inline constexpr std::size_t max_dotenv_bytes = 1u << 20;

// Loads the file find_dotenv finds, except the variables named in never_set;
// a missing or unreadable file is ignored. A file that is not the user's own,
// that its group or others may write, or that is larger than
// max_dotenv_bytes is skipped with one line on standard error naming it, and
// no file further up is read.
void load_dotenv(const std::filesystem::path& start, Environment& env, std::span<const std::string> never_set = {});

}  // namespace zelt::ai_agent
