// The boxes the demo's player and try count as a failed installation, as the installer words them
// with a file's name or a number filled in, against the questions, notices and prompts that a run
// which goes well shows too.
#include <gtest/gtest.h>

#include <string>

#include "failure_boxes.h"

namespace {

TEST(FailureBoxes, FailuresAreToldFromTheBoxesOfARunThatGoesOn) {
  struct Case {
    const char* text;
    bool failure;
  };
  const Case cases[] = {
      // The installer's failures, filled in.
      {"Installation failed.\n\nInsufficient disk space", true},
      {"Installation failed\n\nUnable to execute tw.exe.  Could be out of memory.", true},
      {"Installation failed.\n\nFile 'A:\\macros.tpk' not found", true},
      {"Installation failed while processing c:\\tarn\\tarn.tlx\n\nerror code 1224", true},
      {"Installation failed while processing c:\\tarn\\tarn.tlx\n\nerror code -5", true},
      {"Installation failed.\n\nThe item 'con' is a device name.", true},
      {"Unable to create directory q:\\tarn\\win", true},
      {"The file tarn.tpk on disk 2 is damaged.\n\nIts contents do not match the checksum recorded on the disk.\n\n"
       "Insert a good copy of disk 2 and choose Retry, or choose Cancel to end the installation.",
       true},
      // A failure worded otherwise after its usual beginning.
      {"Unable to execute tw.exe", true},
      {"Installation failed", true},
      // What a run that goes well shows as well.
      {"Insert disk 2", false},
      {"Insert disk 10", false},
      {"Please specify all directories", false},
      {"Please specify directory", false},
      {"Backup directory c:\\tarn\\win\\old already exists.\n\nReplace files?", false},
      {"Can't backup to installation directory.", false},
      {"IMPORTANT: An existing version has been found.\n\nTransfer configuration changes to new version?", false},
      {"IMPORTANT: Your Tarnwell for OS/2 executables have been moved.  You may need to update your Tarnwell icons "
       "in program manager to c:\\tarn\\os2.",
       false},
      {"Directory too long:\n\nc:\\x\n\nA directory may have at most 255 characters, its closing backslash included.",
       false},
      // Close to a failure's text, but not written by it: the number is missing, the text goes on,
      // the head comes later.
      {"The file tarn.tpk on disk two is damaged.\n\nIts contents do not match the checksum recorded on the disk.\n\n"
       "Insert a good copy of disk 2 and choose Retry, or choose Cancel to end the installation.",
       false},
      {"Unable to create directory", false},
      {"Note: Installation failed before", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_failure_box(c.text), c.failure) << c.text;
}

} // namespace
