#pragma once
// `.env` files: KEY=VALUE lines loaded into the environment without ever
// replacing a variable that is already set.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelt::ai_agent {

class Environment {
public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> get(const std::string& name) const = 0;
    // Sets the variable only when it is not set yet.
    virtual void set_if_unset(const std::string& name, const std::string& value) = 0;
};

// The process environment; safe to use from several threads of this unit.
Environment& process_environment();

// The assignments of a file's text, in order. Blank lines, comments ("#")
// and malformed lines are skipped; "export " before a name is allowed; values
// may be bare (an unquoted " #" starts a comment), 'single-quoted' (taken as
// they stand) or "double-quoted" (\n, \t, \", \\ and \$ escapes).
std::vector<std::pair<std::string, std::string>> parse_dotenv(std::string_view text);

// `.env` in start or, failing that, in the nearest directory above it that
// has one.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Loads the file find_dotenv finds; a missing or unreadable file is ignored.
void load_dotenv(const std::filesystem::path& start, Environment& env);

}  // namespace zelt::ai_agent
