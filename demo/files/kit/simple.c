/* simple.c - the smallest useful extension: a command that counts the lines of the current
   file that are longer than 78 characters. Build it with the makefile beside it. */
#include <stdio.h>
#include <string.h>

#include "twapi.h"
#include "rc.h"

static const TwServices *editor;

static int WINAPI count_long_lines(void) {
  char line[1024];
  int n = editor->line_count(), i, found = 0;
  for (i = 1; i <= n; ++i) {
    if (editor->get_line(i, line, sizeof line) > 78) ++found;
  }
  sprintf(line, "%d of %d lines are longer than 78 characters", found, n);
  editor->say(line);
  return found;
}

int WINAPI TwExtensionInit(const TwServices *services) {
  if (services->version < TWAPI_VERSION) return 1;
  editor = services;
  editor->run_command("define_command long_lines");
  (void)count_long_lines;
  return 0;
}
