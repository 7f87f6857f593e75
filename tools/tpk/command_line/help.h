// tpk's help: the summary of its commands, shown with --help and after bad usage, and each
// command's own --help text.
#pragma once

extern const char* const USAGE;
extern const char* const HELP_LIST;
extern const char* const HELP_TEST;
extern const char* const HELP_EXTRACT;
extern const char* const HELP_CREATE;
// tpk disks --help is the head followed by the routing table, which the README holds as well.
extern const char* const HELP_DISKS_HEAD;
extern const char* const ROUTING_TABLE;
extern const char* const HELP_VERIFY;
extern const char* const HELP_UNPACK;
