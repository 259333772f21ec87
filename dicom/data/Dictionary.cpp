/*
 * Answers tag and UID look-ups by probing the generated hash indexes, whose slots hold positions
 * in the dictionary and UID name tables. The look-ups that set a VR copy just the two VR letters
 * into the element.
 */
#include "dicom/data/Dictionary.h"

#include <string_view>

#include "dicom/data/DictionaryHash.h"

const DictStruct* findDictEntry(std::uint16_t group, std::uint16_t element) {
  // The generator keeps the index at most half full, so an empty slot always ends the probe.
  std::uint32_t slot = dictionaryhash::TagSlot(group, element);
  for (;;) {
    const std::uint16_t index = dictionaryIndex[slot];
    if (index == dictionaryhash::EmptyTagSlot) return nullptr;
    const DictStruct& entry = dictionary[index];
    if (entry.group == group && entry.element == element) return &entry;
    // The slot count is a power of two, so the mask wraps the same way as the generator's modulo.
    slot = (slot + 1) & (dictionaryhash::TagSlots - 1);
  }
}

void lookupVR(DcmTag& element) {
  const DictStruct* entry = findDictEntry(element.group, element.element);
  element.vr.assign(entry ? entry->vr : "UN", 2);
}

std::string lookupName(DcmTag& element) {
  const DictStruct* entry = findDictEntry(element.group, element.element);
  if (!entry) return "*** Unidentified ***";
  element.vr.assign(entry->vr, 2);
  return entry->name;
}

std::string uidName(const std::string& uid) {
  std::uint32_t slot = dictionaryhash::UidSlot(uid);
  for (;;) {
    // The generator allows fewer than 128 UIDs, so no real index collides with the empty mark
    // 0xFF.
    const std::uint8_t index = uidNameIndex[slot];
    if (index == dictionaryhash::EmptyUidSlot) return "";
    if (uid == uidNames[index].uid) return uidNames[index].name;
    slot = (slot + 1) % dictionaryhash::UidSlots;
  }
}
