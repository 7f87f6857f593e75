#include <gtest/gtest.h>

#include <string>

#include "dialogs/backup_note.h"

namespace {

const char* const INSTALL = "c:\\tarn\\win\\";

TEST(BackupNote, ReadsOnlyAWholeNoteOfThisInstallation) {
  struct Case {
    const char* what;
    std::string text;
    BackupNote read;
  };
  const Case cases[] = {
      {"complete", "complete\r\nc:\\tarn\\win\\\r\n", BackupNote::complete},
      {"under way", "under way\r\nc:\\tarn\\win\\\r\n", BackupNote::under_way},
      {"the directory in another case", "complete\r\nC:\\TARN\\WIN\\\r\n", BackupNote::complete},
      {"another installation", "complete\r\nd:\\tarn\\win\\\r\n", BackupNote::none},
      {"a directory inside this one", "complete\r\nc:\\tarn\\win\\old\\\r\n", BackupNote::none},
      {"the directory without its backslash", "complete\r\nc:\\tarn\\win\r\n", BackupNote::none},
      {"empty", "", BackupNote::none},
      {"cut in the first line", "compl", BackupNote::none},
      {"cut before the directory", "complete\r\n", BackupNote::none},
      {"cut in the directory", "complete\r\nc:\\tarn\\w", BackupNote::none},
      {"cut before the last line end", "complete\r\nc:\\tarn\\win\\", BackupNote::none},
      {"half the last line end", "complete\r\nc:\\tarn\\win\\\r", BackupNote::none},
      {"bare line feeds", "complete\nc:\\tarn\\win\\\n", BackupNote::none},
      {"an unknown state", "completed\r\nc:\\tarn\\win\\\r\n", BackupNote::none},
      {"the state in another case", "Complete\r\nc:\\tarn\\win\\\r\n", BackupNote::none},
      {"more after the note", "complete\r\nc:\\tarn\\win\\\r\nx", BackupNote::none},
      {"a zero byte in the directory", std::string("complete\r\nc:\\tarn\\win\\\0x\r\n", 22), BackupNote::none},
      {"a directory longer than any", "complete\r\n" + std::string(300, 'a') + "\r\n", BackupNote::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_backup_note_text(c.text.data(), c.text.size(), INSTALL), c.read) << c.what;
  }
}

TEST(BackupNote, WrittenNotesReadBack) {
  char text[BACKUP_NOTE_SIZE];
  const std::string longest(SETUP_PATH_SIZE - 1, 'd');
  for (const BackupNote state : {BackupNote::under_way, BackupNote::complete}) {
    for (const std::string& dir : {std::string(INSTALL), longest}) {
      const std::size_t n = compose_backup_note(text, state, dir.c_str());
      EXPECT_EQ(read_backup_note_text(text, n, dir.c_str()), state) << dir.size();
    }
  }
  EXPECT_EQ(std::string(text, compose_backup_note(text, BackupNote::under_way, INSTALL)),
            "under way\r\nc:\\tarn\\win\\\r\n");
}

TEST(BackupNote, PathInTheBackupDirectory) {
  struct Case {
    std::string dir;
    int result;
    std::string path;
  };
  const std::string dir_243 = "c:\\" + std::string(240, 'o');
  const Case cases[] = {
      {"c:\\tarn\\win\\old", 0, "c:\\tarn\\win\\old\\tarnbak.$$$"},
      {"c:\\tarn\\win\\old\\", 0, "c:\\tarn\\win\\old\\tarnbak.$$$"},
      {dir_243, 0, dir_243 + "\\tarnbak.$$$"},      // 255 characters
      {dir_243 + "o", 1, ""},                       // one more: no note, never a cut name
      {std::string(300, 'o'), 1, ""},
  };
  for (const Case& c : cases) {
    char path[SETUP_PATH_SIZE] = "x";
    EXPECT_EQ(backup_note_path(path, c.dir.c_str()), c.result) << c.dir;
    if (c.result == 0) EXPECT_EQ(std::string(path), c.path) << c.dir;
  }
}

} // namespace
