#include <string>
#include <vector>

#include "app/startup.hpp"
#include "lib/private_directory.hpp"
#include "shell/gtk/painting.hpp"
#include "shell/inspector_environment.hpp"

int main(int argc, char** argv) {
    // Before GTK, WebKit or any thread starts: nothing may read these first.
    zelt::shell::clear_inspector_environment(std::vector<std::string>(argv + 1, argv + argc));
    zelt::adopt_private_umask();
    zelt::shell::prefer_cpu_painting_without_gpu();
    zelt::app::app_main(argc, argv);
}
