#include "app/startup.hpp"
#include "lib/private_directory.hpp"
#include "shell/gtk/painting.hpp"

int main(int argc, char** argv) {
    // Before GTK, WebKit or any thread starts: see adopt_private_umask.
    zelt::adopt_private_umask();
    zelt::shell::prefer_cpu_painting_without_gpu();
    zelt::app::app_main(argc, argv);
}
