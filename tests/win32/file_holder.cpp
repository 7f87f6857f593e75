// file_holder PATH READY_EVENT RELEASE_EVENT [PID]: opens PATH without sharing, signals READY_EVENT
// and keeps the file until RELEASE_EVENT is set (or process PID has ended), so that tests meet a
// file held by another process.
#include <cstdlib>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  const HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  const HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
  if (ready == nullptr || release == nullptr) return 3;
  // A starter that ends without releasing (a death test) lets the file go by ending.
  const HANDLE starter = argc == 5 ? OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::atol(argv[4]))) : nullptr;
  SetEvent(ready);
  // Bounded, so that a test that dies early leaves no holder behind for long.
  const HANDLE waits[] = {release, starter};
  WaitForMultipleObjects(starter != nullptr ? 2 : 1, waits, FALSE, 60000);
  CloseHandle(file);
  return 0;
}
