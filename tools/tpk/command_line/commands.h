// tpk: lists, tests, extracts and creates the installer's packages, builds disk sets from a layout
// and checks them. Exit code 0 for success, 1 for a failure, 2 for bad usage; messages go to
// standard error.
#pragma once

// The whole command line, argv[0] included; returns the exit code. A library of its own, so that
// the install benchmark runs tpk's commands in its own process.
int tpk_main(int argc, char** argv);
