#include "commands.h"

int main(int argc, char** argv) { return tpk_main(argc, argv); }
