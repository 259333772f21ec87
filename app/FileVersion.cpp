/*
 * Reads the version record of a program file and formats its fixed part for the About text.
 */
#include "app/FileVersion.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/VersionRecord.h"

std::string FileVersionText(const std::string& path) {
  const uint32_t size = platform::GetFileVersionInfoSize(path);
  if (size == 0) return {};

  std::vector<uint8_t> block(size);
  const void* value = nullptr;
  uint32_t length = 0;
  // Any length other than one FixedFileInfo is treated as damage, giving an empty text.
  if (!platform::GetFileVersionInfo(path, size, block.data()) ||
      !platform::VerQueryValue(block.data(), "\\", &value, &length) || length != sizeof(platform::FixedFileInfo))
    return {};

  platform::FixedFileInfo info;
  std::memcpy(&info, value, sizeof info);
  char text[40];
  // FileVersionMS 0x00020009 with FileVersionLS 0x00000001 gives "2.9.0": the low half of
  // FileVersionLS is dropped.
  std::snprintf(text, sizeof text, "%d.%d.%d", int(info.FileVersionMS >> 16), int(info.FileVersionMS & 0xFFFF),
                int(info.FileVersionLS >> 16));
  return text;
}

std::string AboutText(const std::string& versionText) {
  return "Worklist Server, V" + versionText + ", " + kVendorNotice;
}
