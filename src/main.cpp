#include "shell/startup.hpp"

int main(int argc, char** argv) { zelt::shell::app_main(argc, argv); }
