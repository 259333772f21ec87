// wls-panel: the control panel of the worklist server.

#include "app/PanelMain.h"

int main(int argc, char** argv) { return RunPanel(argc, argv); }
