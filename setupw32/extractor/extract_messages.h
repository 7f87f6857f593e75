// What the extractor says and how it says it: the status callback it reports progress through,
// the caller's message buffer and every text that can end up in one of them.
#pragma once

#include <cstddef>
#include <cstdint>

// Shows a progress text, or clears it when called with null. The result is the platform's and is
// not looked at, so that the installer's own status procedure can be handed over as it is.
using StatusCallback = std::intptr_t (*)(const char* text);

// The message buffer must hold the longest message: a 255-character package path with the C
// library's text for why it cannot be opened.
constexpr std::size_t EXTRACT_MESSAGES_SIZE = 384;

// What an extraction returns for a package found damaged by its checksums (besides 0 and 1), so
// that the installer can ask for another copy of the disk.
constexpr int EXTRACT_DAMAGED = 2;

constexpr const char* MSG_NOT_ENOUGH_MEMORY = "not enough memory";
constexpr const char* MSG_INVALID_OPTION = "Invalid option";
constexpr const char* MSG_PACKAGE_PATH_TOO_LONG = "The package path is longer than 255 characters.";
constexpr const char* MSG_DESTINATION_TOO_LONG = "The destination directory is longer than 255 characters.";
constexpr const char* MSG_INCORRECT_VERSION = "Incorrect version";
constexpr const char* MSG_TOO_MANY_BITS = "Something is wrong with this file.  Too many bits.";
constexpr const char* MSG_READ_ERROR = "Error reading file";
constexpr const char* MSG_NAME_TOO_LONG = "Error reading file.  A member name is longer than 255 characters.";
constexpr const char* MSG_CORRUPT = "Something is wrong with this file.  The compressed data is corrupt: %s.";
constexpr const char* MSG_PATH_TOO_LONG = "The path of member %s is longer than 255 characters.";
constexpr const char* MSG_CANNOT_CREATE = "Error writing to file %s.  Could be out of disk space.";
constexpr const char* MSG_TARGET_IS_FOLDER = "Error writing to file %s.  It is a folder, not a file.";
constexpr const char* MSG_REFUSED_MEMBER = "Member %s %s."; // the name, why (name_refusal_text)
constexpr const char* MSG_ENDS_EARLY = "The package ends early: member %s is cut short.";
// A short member that could not be removed must not pass for a whole one.
constexpr const char* MSG_ENDS_EARLY_LEFT =
    "The package ends early: member %s is cut short, and the short file could not be removed.";
constexpr const char* MSG_PACKAGE_DAMAGED =
    "The package is damaged: its directory does not match the checksum recorded with it.";
constexpr const char* MSG_PACKAGE_NOT_AS_LISTED =
    "The package is damaged: it does not match the checksum recorded on the disk.";
constexpr const char* MSG_MEMBER_DAMAGED = "The package is damaged: member %s does not match the checksum recorded for it.";
constexpr const char* MSG_DAMAGED_LEFT = "  The damaged file could not be removed.";
constexpr const char* MSG_PACKAGE_NOT_THERE = "The package %s is not there.";
constexpr const char* MSG_PACKAGE_IS_FOLDER = "The package %s is a folder, not a file.";
constexpr const char* MSG_CANNOT_OPEN_PACKAGE = "The package %s cannot be opened: %s.";
constexpr const char* MSG_WRITE_ERROR = "Error writing to file.  Could be out of disk space.";
constexpr const char* MSG_DATE_ERROR = "Error setting date of file %s";
constexpr const char* MSG_TIME_WARNING = "Warning: time and date not set";
constexpr const char* MSG_DECOMPRESSING = "decompressing <%s>";
