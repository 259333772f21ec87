/*
 * Loads, saves and lists the WLSSVC keys by walking the one table kKeys, so the key names and
 * their order are kept in a single place. Each entry points at a string member or a boolean member
 * of WlsSettings through a pointer to member. Every loop tests text first and falls back to flag,
 * choosing the string or boolean read or write of SettingsFile.
 */
#include "config/WlsSettings.h"

#include "app/AppFolder.h"
#include "config/SettingsFile.h"

namespace {

// The keys in the order they are read and written; each is a string or a boolean.
struct SettingKey {
  const char* name;
  // Set for a string key; when it is null, flag names the member instead.
  std::string WlsSettings::*text;
  bool WlsSettings::*flag;
};

constexpr SettingKey kKeys[] = {
    {"WL_AET", &WlsSettings::WL_AET, nullptr},
    {"WL_Port", &WlsSettings::WL_Port, nullptr},
    {"DebugLog", nullptr, &WlsSettings::DebugLog},
    {"Authentication_Enabled", nullptr, &WlsSettings::Authentication_Enabled},
    {"HL7Port", &WlsSettings::HL7Port, nullptr},
    {"WEBPort", &WlsSettings::WEBPort, nullptr},
    {"DeleteOld", nullptr, &WlsSettings::DeleteOld},
    {"DeletePACS", nullptr, &WlsSettings::DeletePACS},
    {"PACS_AET", &WlsSettings::PACS_AET, nullptr},
    {"PACS_IP", &WlsSettings::PACS_IP, nullptr},
    {"PACS_Port", &WlsSettings::PACS_Port, nullptr},
};

}  // namespace

std::string SettingsFilePath() { return AppFolder + kSettingsFileName; }

WlsSettings LoadSettings(const std::string& path) {
  const SettingsFile file(path);
  // A default-built WlsSettings gives each absent key its fallback, so the defaults exist only in
  // the struct's initializers.
  const WlsSettings defaults;
  WlsSettings settings;
  for (const SettingKey& key : kKeys) {
    if (key.text)
      settings.*key.text = file.ReadString(kSettingsSection, key.name, defaults.*key.text);
    else
      settings.*key.flag = file.ReadBool(kSettingsSection, key.name, defaults.*key.flag);
  }
  return settings;
}

bool SaveSettings(const std::string& path, const WlsSettings& settings, std::string& errorText) {
  const SettingsFile file(path);
  for (const SettingKey& key : kKeys) {
    const bool written = key.text ? file.WriteString(kSettingsSection, key.name, settings.*key.text)
                                  : file.WriteBool(kSettingsSection, key.name, settings.*key.flag);
    if (!written) {
      errorText = file.WriteErrorText();
      return false;
    }
  }
  return true;
}

std::vector<std::pair<std::string, std::string>> SettingsValues(const WlsSettings& settings) {
  std::vector<std::pair<std::string, std::string>> values;
  for (const SettingKey& key : kKeys)
    values.emplace_back(key.name, key.text ? settings.*key.text : (settings.*key.flag ? "1" : "0"));
  return values;
}
