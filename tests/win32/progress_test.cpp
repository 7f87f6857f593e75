// The progress window and the message pump, driven by posted input as a user would give it.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/layout.h"
#include "dialogs/resource.h"
#include "dialogs/ui.h"
#include "state/setup_state.h"
#include "driver/startup.h"

namespace {

// Holds up to 511 characters and the closing null; longer text comes back cut.
std::string window_text(HWND window) {
  char buffer[512];
  GetWindowTextA(window, buffer, sizeof buffer);
  return buffer;
}

// One window serves the whole suite: it is created once and not destroyed between tests, so SetUp
// has to undo what the test before it left in the queue and in the cancel flag.
class ProgressWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    setup.instance_handle = GetModuleHandleA(nullptr);
    measure_display();
    show_progress_window();
  }
  void SetUp() override {
    ASSERT_NE(setup.progress_window, nullptr) << "dialog 400 could not be created";
    window_ = static_cast<HWND>(setup.progress_window);
    // Drained before the flag is cleared: a click left in the queue would set cancel_requested
    // when handled, so the other order could start a test with the flag already at 1.
    drain_message_queue();
    setup.cancel_requested = 0;
  }
  HWND window_ = nullptr;
};

TEST_F(ProgressWindow, ExistsOnceVisibleAndCentred) {
  // The window is already up from the suite's set-up, so this second call must keep the same
  // handle and not open another window.
  show_progress_window();
  EXPECT_EQ(static_cast<HWND>(setup.progress_window), window_);
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_EQ(window_text(window_), "Tarnwell Installation");
  EXPECT_EQ(static_cast<HWND>(setup.progress_text), GetDlgItem(window_, PROGRESS_TEXT));
  EXPECT_EQ(static_cast<HWND>(setup.cancel_button), GetDlgItem(window_, IDCANCEL));
  EXPECT_EQ(window_text(static_cast<HWND>(setup.cancel_button)), "Cancel");

  RECT r;
  GetWindowRect(window_, &r);
  std::int32_t x = 0, y = 0;
  // The expected corner is worked out from the window's real outer size, so the check covers where
  // the window was put, not the centring arithmetic itself.
  centered_position(setup.screen_width, setup.screen_height, r.right - r.left, r.bottom - r.top, &x, &y);
  EXPECT_EQ(r.left, x);
  EXPECT_EQ(r.top, y);
}

// BM_CLICK is handled by the button itself, while the two keys reach the flag only if the pump
// gives them the dialog's keyboard handling.
TEST_F(ProgressWindow, CancelEnterAndEscapeAllRequestCancel) {
  struct Case { const char* what; UINT message; WPARAM wparam; };
  const Case cases[] = {
      {"click", BM_CLICK, 0},
      {"Enter", WM_KEYDOWN, VK_RETURN},
      {"Escape", WM_KEYDOWN, VK_ESCAPE},
  };
  for (const Case& c : cases) {
    setup.cancel_requested = 0;
    PostMessageA(static_cast<HWND>(setup.cancel_button), c.message, c.wparam, 0);
    EXPECT_EQ(setup.cancel_requested, 0) << c.what << ": nothing may happen before the pump runs";
    drain_message_queue();
    EXPECT_EQ(setup.cancel_requested, 1) << c.what;
    // A second press leaves the flag set and the window open and usable.
    PostMessageA(static_cast<HWND>(setup.cancel_button), c.message, c.wparam, 0);
    drain_message_queue();
    EXPECT_EQ(setup.cancel_requested, 1) << c.what;
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_TRUE(IsWindowEnabled(static_cast<HWND>(setup.cancel_button)));
  }
}

TEST_F(ProgressWindow, StatusTextShownAndCleared) {
  set_status_text("decompressing <tw.exe>");
  EXPECT_EQ(window_text(static_cast<HWND>(setup.progress_text)), "decompressing <tw.exe>");
  set_status_text("");
  EXPECT_EQ(window_text(static_cast<HWND>(setup.progress_text)), "");
  // The field is already empty here, so it needs a text again before the null case can show that
  // it clears anything.
  set_status_text("Copying a to b");
  set_status_text(nullptr);
  EXPECT_EQ(window_text(static_cast<HWND>(setup.progress_text)), "");
}

TEST_F(ProgressWindow, StatusTextDrainsQueuedInputFirst) {
  PostMessageA(static_cast<HWND>(setup.cancel_button), BM_CLICK, 0, 0);
  // The test does not pump by itself: the flag can be 1 afterwards only because set_status_text
  // handled the posted click.
  set_status_text("next step");
  EXPECT_EQ(setup.cancel_requested, 1);
}

// Counts what reaches a plain window of the thread.
LRESULT CALLBACK counting_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The window's user data holds the address of the test's counter; it is set after creation and
  // before the first WM_APP is posted.
  if (message == WM_APP) ++*reinterpret_cast<int*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  return DefWindowProcA(window, message, wparam, lparam);
}

TEST(MessagePump, HandlesEveryQueuedMessageAndReturnsOnAnEmptyQueue) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = counting_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TarnPumpTest";
  RegisterClassA(&wc);
  HWND window = CreateWindowA("TarnPumpTest", "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  int count = 0;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&count));

  drain_message_queue(); // empty: must come straight back
  for (int i = 0; i < 3; ++i) PostMessageA(window, WM_APP, 0, 0);
  drain_message_queue();
  EXPECT_EQ(count, 3);
  MSG msg;
  // A count of 3 shows that the messages were handled, and this that none is still queued;
  // PM_NOREMOVE only looks.
  EXPECT_FALSE(PeekMessageA(&msg, window, WM_APP, WM_APP, PM_NOREMOVE));
  DestroyWindow(window);
}

TEST(GiveFocusDeathTest, NullOrDeadWindowStopsTheProgram) {
  // In this style the child process runs the test from its start, so it creates and destroys its
  // own window before the second death check.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(give_focus(nullptr), "give_focus");
  // A destroyed window's handle is not null, so this case needs more than a null check to be
  // caught.
  HWND gone = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  DestroyWindow(gone);
  EXPECT_DEATH(give_focus(gone), "give_focus");
}

} // namespace
