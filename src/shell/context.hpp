#pragma once
// The generated context: everything fixed at build time (identity, the main
// window, the capability, the embedded files), handed to the shell at start-up.
#include <string>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "shell/asset_table.hpp"
#include "shell/capability.hpp"

namespace zelt::shell {

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

struct WindowConfig {
    std::string label = "main";
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool center = false;
    bool decorations = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool focus = true;
};

struct Context {
    Identity identity;
    std::string origin;  // "zelt://localhost"
    WindowConfig window;
    Capability capability;
    AssetTable assets;
};

// From the application configuration and the capability documents.
Result<Context> build_context(const nlohmann::json& app_config, const nlohmann::json& capability, AssetTable assets);

// The configuration this executable was built with.
const char* generated_app_config();
const char* generated_capability();

}  // namespace zelt::shell
