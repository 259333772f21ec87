#pragma once
// The program's own folder, with its trailing '/'. Set once when the main
// window is created; every path of the system is this plus a relative name.

#include <string>

extern std::string AppFolder;

// Full path of the running program file (/proc/self/exe).
std::string ProgramFilePath();
// The folder part of a path, cut after its last '/', separator included.
std::string FolderOf(const std::string& path);
