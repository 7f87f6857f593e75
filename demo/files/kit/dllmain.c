/* dllmain.c - the entry point every extension DLL links in (as dllmain.obj): it keeps the
   module's handle for the extension's resources. */
#include <windows.h>

HINSTANCE tw_extension_instance;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) tw_extension_instance = instance;
  return TRUE;
}
