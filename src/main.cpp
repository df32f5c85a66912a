#include "app/startup.hpp"

int main(int argc, char** argv) { zelt::app::app_main(argc, argv); }
