#pragma once
// The points at which the subsystems attach their work to a window, so that
// the window itself never needs to know them: the main window's creation,
// Setup command and closing; the Setup dialog's Ping and Echo buttons.

#include <functional>
#include <map>
#include <vector>

enum class AttachPoint {
  MainWindowCreated,  // right after AppFolder is set
  SetupCommand,       // the main window's Setup button
  MainWindowClosing,  // before the program ends
  PingButton,         // the Setup dialog's Ping button
  EchoButton,         // the Setup dialog's Echo button
};

class Attachments {
 public:
  using Work = std::function<void()>;

  // Work attached to one point runs in the order it was attached.
  void Attach(AttachPoint point, Work work) { work_[point].push_back(std::move(work)); }

  void Run(AttachPoint point) const {
    const auto found = work_.find(point);
    if (found == work_.end()) return;
    for (const Work& work : found->second) work();
  }

 private:
  std::map<AttachPoint, std::vector<Work>> work_;
};
