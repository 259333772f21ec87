#pragma once

// Shows ShowSimpleMessage's texts as modal Qt message boxes.
void InstallQtMessageBoxes();
