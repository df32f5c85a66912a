/*
 * Checks when the shell asks the web engine to paint with the CPU. has_gpu_render_node looks in a
 * DRI directory for a render node: "renderD128" counts, while "card0" and "by-path" do not.
 * prefer_cpu_painting_without_gpu sets WEBKIT_SKIA_ENABLE_CPU_RENDERING to "1" only when there is
 * no render node, and keeps a value the user already set.
 */
#include "shell/gtk/painting.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using zelt::shell::has_gpu_render_node;
using zelt::shell::prefer_cpu_painting_without_gpu;

namespace {

struct Dri {
    // Named after the process ID, so test processes running side by side do not share a directory.
    fs::path dir = fs::temp_directory_path() / ("zelt-dri-" + std::to_string(::getpid()));
    explicit Dri(std::initializer_list<const char*> nodes) {
        fs::create_directories(dir);
        for (const char* node : nodes) std::ofstream(dir / node).put('\n');
    }
    // Temporaries such as Dri({...}).dir live to the end of the full expression, so the directory
    // exists while the function under test reads it and is removed afterwards.
    ~Dri() { fs::remove_all(dir); }
};

struct CpuPaintingVariable {
    // before is declared ahead of saved, so it is read first; saved copies the text because the
    // environment may change the memory getenv pointed to.
    const char* before = std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
    std::string saved = before ? before : "";
    CpuPaintingVariable() { ::unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"); }
    ~CpuPaintingVariable() {
        if (before)
            ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", saved.c_str(), 1);
        else
            ::unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
    }
    static const char* value() { return std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"); }
};

}  // namespace

TEST(Painting, AGpuIsARenderNodeNotACardAlone) {
    EXPECT_FALSE(has_gpu_render_node("/nonexistent/dri"));
    // An empty directory and a missing one both mean no GPU.
    EXPECT_FALSE(has_gpu_render_node(Dri({}).dir));
    EXPECT_FALSE(has_gpu_render_node(Dri({"card0", "by-path"}).dir));
    EXPECT_TRUE(has_gpu_render_node(Dri({"card0", "renderD128"}).dir));
}

TEST(Painting, CpuPaintingIsAskedForOnlyWithoutAGpuAndNeverOverTheUsersChoice) {
    {
        CpuPaintingVariable variable;
        prefer_cpu_painting_without_gpu(Dri({"renderD128"}).dir);
        EXPECT_EQ(CpuPaintingVariable::value(), nullptr);
        prefer_cpu_painting_without_gpu(Dri({"card0"}).dir);
        ASSERT_NE(CpuPaintingVariable::value(), nullptr);
        EXPECT_STREQ(CpuPaintingVariable::value(), "1");
    }
    {
        CpuPaintingVariable variable;
        ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0", 1);
        prefer_cpu_painting_without_gpu(Dri({}).dir);
        EXPECT_STREQ(CpuPaintingVariable::value(), "0");
    }
}
