// A readable difference of two lists of lines, for the runner's failure reports.
#pragma once

#include <string>
#include <vector>

// Every line of both lists in one listing: "  " for a line in both, "- " for one only expected,
// "+ " for one only found, each line indented by indent. Empty when the lists are equal.
std::string line_diff(const std::vector<std::string>& expected, const std::vector<std::string>& found,
                      const std::string& indent);
