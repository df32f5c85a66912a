#pragma once

#include <filesystem>

namespace zelt::shell {

/** Whether the machine has a GPU a program may draw with: a render node under `dri`. */
bool has_gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

/**
 * Without a GPU, WebKit's GPU painting runs on Mesa's software rasteriser: no
 * faster than its own CPU painting, and its painting threads crashed there. Asks
 * WebKit for CPU painting then, unless the user chose either way. Called while
 * the process has a single thread (it sets an environment variable).
 */
void prefer_cpu_painting_without_gpu(const std::filesystem::path& dri = "/dev/dri");

}  // namespace zelt::shell
