#pragma once
// Sets AppFolder for as long as it lives, as the main window sets it for the
// program's run, and puts back what it held before.

#include <string>

#include "app/AppFolder.h"

namespace testsupport {

class ScopedAppFolder {
 public:
  // Keeps AppFolder as it is now, for code under test that sets it itself.
  ScopedAppFolder() : previous_(AppFolder) {}
  explicit ScopedAppFolder(const std::string& folder) : previous_(AppFolder) { AppFolder = folder; }
  ~ScopedAppFolder() { AppFolder = previous_; }
  ScopedAppFolder(const ScopedAppFolder&) = delete;
  ScopedAppFolder& operator=(const ScopedAppFolder&) = delete;

 private:
  std::string previous_;
};

}  // namespace testsupport
