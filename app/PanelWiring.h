#pragma once
// Where the subsystems attach their work to the panel's windows. This is
// the only place that knows them all; the windows know only their points.

#include "app/Attachments.h"
#include "platform/Clock.h"

class QWidget;

// Before the main window exists: work for its creation, Setup command and
// closing. The work's pauses and waits run on clock.
void AttachToMainWindow(Attachments& attachments, platform::Clock& clock = platform::SystemClock());

// Right after the main window: the Setup dialog, owned by the main window,
// and the work attached to its buttons.
void CreateSetupDialog(Attachments& attachments, QWidget* mainWindow);
