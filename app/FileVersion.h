#pragma once

#include <string>

// "major.minor.release" from the version record of the program file at
// path, or an empty text when it has none or the record is damaged.
std::string FileVersionText(const std::string& path);

// The vendor's notice that ends the About text.
inline constexpr char kVendorNotice[] = "Velmora Software, 2026";
// The About text for a version text ("Worklist Server, V2.9.0, ...").
std::string AboutText(const std::string& versionText);
