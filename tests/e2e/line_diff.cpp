/*
 * Lists two texts' lines as one difference, from a table of longest common subsequence lengths
 * filled from the ends and then walked from the start.
 */
#include "line_diff.h"

#include <algorithm>

std::string line_diff(const std::vector<std::string>& expected, const std::vector<std::string>& found,
                      const std::string& indent) {
  if (expected == found) return std::string();
  // Longest common subsequence; transcripts are a few hundred lines at most.
  const std::size_t n = expected.size(), m = found.size();
  // common[i][j] covers the lines from i and j onwards; the extra row and column stay 0.
  std::vector<std::vector<unsigned>> common(n + 1, std::vector<unsigned>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      common[i][j] = expected[i] == found[j] ? common[i + 1][j + 1] + 1
                                             : std::max(common[i + 1][j], common[i][j + 1]);
  std::string out;
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && expected[i] == found[j]) {
      out += indent + "  " + expected[i++] + "\n";
      ++j;
    } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
      // Ties go here: a against b gives "- a", then "+ b".
      out += indent + "- " + expected[i++] + "\n";
    } else {
      out += indent + "+ " + found[j++] + "\n";
    }
  }
  return out;
}
