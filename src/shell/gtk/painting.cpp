/*
 * Asks WebKit for CPU painting when no GPU render node exists, by setting an environment variable
 * unless the user already set it.
 */
#include "shell/gtk/painting.hpp"

#include <cstdlib>
#include <system_error>

namespace zelt::shell {

namespace {
constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
}

bool has_gpu_render_node(const std::filesystem::path& dri) {
    std::error_code ec;
    // A missing or unreadable directory ends the loop and counts as no GPU.
    for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

void prefer_cpu_painting_without_gpu(const std::filesystem::path& dri) {
    if (std::getenv(kCpuPainting) || has_gpu_render_node(dri)) return;
    ::setenv(kCpuPainting, "1", 0);
}

}  // namespace zelt::shell
