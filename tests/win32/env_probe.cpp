// Started by the start-up tests: exits 1 when RADADIRADE is in its environment, else 0.
#include <cstdlib>

int main() { return std::getenv("RADADIRADE") != nullptr ? 1 : 0; }
