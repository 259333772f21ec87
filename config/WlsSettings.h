#pragma once
// The worklist server's settings: the eleven keys of section WLSSVC of
// WLSServer.ini in the program's folder. The worklist service reads them;
// the Setup dialog loads them once at start-up and saves them on OK.

#include <string>
#include <utility>
#include <vector>

inline constexpr char kSettingsFileName[] = "WLSServer.ini";
inline constexpr char kSettingsSection[] = "WLSSVC";

// Member names are the keys; the initial values are the defaults.
struct WlsSettings {
  std::string WL_AET = "RIZUDEVE";
  std::string WL_Port = "104";
  bool DebugLog = false;
  bool Authentication_Enabled = true;
  std::string HL7Port = "2100";
  std::string WEBPort = "8080";
  bool DeleteOld = false;
  bool DeletePACS = false;
  std::string PACS_AET = "PACS";
  std::string PACS_IP = "127.0.0.1";
  std::string PACS_Port = "11112";
};

// AppFolder + "WLSServer.ini", built anew for every load and save.
std::string SettingsFilePath();

// Every key in order, each with its default when absent. A missing file is no error.
WlsSettings LoadSettings(const std::string& path);

// Writes every key in order, changed or not. When a key cannot be written the
// save stops there: the keys before it stay written, errorText becomes
// "Unable to write to <path>" and the result is false.
bool SaveSettings(const std::string& path, const WlsSettings& settings, std::string& errorText);

// The keys in order with their values as the file holds them ("1"/"0" for booleans).
std::vector<std::pair<std::string, std::string>> SettingsValues(const WlsSettings& settings);
