// The panel's start: the main window's creation runs the database check.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/AppFolder.h"
#include "app/PanelWiring.h"
#include "app/TDPForm.h"
#include "tests/db/SqliteProbe.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedAppFolder.h"
#include "tests/support/TempFolder.h"

using testing::ElementsAre;

TEST(PanelStart, CreatesTheDatabaseBesideTheProgramWhenTheMainWindowIsCreated) {
  testsupport::TempFolder folder;
  const testsupport::ScopedAppFolder appFolder;  // the main window sets it
  testsupport::LogCapture log;
  Attachments attachments;
  // The attachments filled here are handed to the window, whose construction runs the database
  // check.
  AttachToMainWindow(attachments);

  // The second argument is a program path inside the temporary folder; its folder becomes
  // AppFolder, and the database is created beside it.
  TDPForm mainWindow(attachments, folder.Path() + "wls-panel");

  EXPECT_EQ(AppFolder, folder.Path());
  const std::string path = folder.Path() + "database/duzavidader.db";
  EXPECT_THAT(dbtest::Select(path, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"),
              ElementsAre("Worklist", "Users", "Referrers", "StudyDescription"));
  // Four INFO lines in creation order show that the check took the Created path.
  EXPECT_THAT(log.Messages(), ElementsAre("INFO, Worklist Table created.", "INFO, User Table created.",
                                          "INFO, Referrers Table created.", "INFO, StudyDescription Table created."));
}
