#include "setup_state.h"

SetupState setup = {
    "c:\\tarn\\win",
    "c:\\tarn",
    "c:\\tarn\\macros",
    "c:\\tarn\\bitmaps",
    1, // install_macro_source
    UPGRADE_NONE,
    "",
    "",
    0,
    0,
    {},
    0,
    {},
    nullptr,
    nullptr,
    nullptr,
    0,
    0,
    0,
    nullptr,
    0,
    nullptr,
};
