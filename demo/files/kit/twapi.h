/* twapi.h - the interface between Tarnwell and an extension DLL.
   An extension exports TwExtensionInit; the editor calls it once after loading the DLL and
   passes the table of editor services the extension may call back. */
#ifndef TWAPI_H
#define TWAPI_H

#include <windows.h>

#define TWAPI_VERSION 3

typedef struct TwServices {
  int version;                                        /* TWAPI_VERSION of the editor */
  void (WINAPI *say)(const char *text);               /* status line */
  int (WINAPI *line_count)(void);                     /* lines of the current file */
  int (WINAPI *get_line)(int number, char *buffer, int size);
  int (WINAPI *replace_line)(int number, const char *text);
  int (WINAPI *run_command)(const char *command);     /* any editor command, as typed */
} TwServices;

/* Returns 0 when the extension is ready, anything else to be unloaded again. */
typedef int (WINAPI *TwExtensionInitProc)(const TwServices *services);

/* Exported by twapi.lib: the editor's version text, for an extension that wants to show it. */
const char * WINAPI TwVersionText(void);

#endif
