#pragma once
// Records the texts that would have been shown in message boxes, for as
// long as it lives.

#include <string>
#include <vector>

#include "app/MessageBox.h"

namespace testsupport {

class MessageBoxRecorder {
 public:
  MessageBoxRecorder() {
    previous_ = SetMessageBoxFn([this](const std::string& text) { texts.push_back(text); });
  }
  ~MessageBoxRecorder() { SetMessageBoxFn(std::move(previous_)); }
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  std::vector<std::string> texts;

 private:
  MessageBoxFn previous_;
};

}  // namespace testsupport
