#pragma once
// The data dictionary and the UID names: constant tables generated at build
// time from dicom-dictionary.tsv and uid-names.tsv, with hash indexes so a
// look-up never walks a table.

#include <cstddef>
#include <cstdint>
#include <string>

#include "dicom/data/DcmTag.h"

struct DictStruct {
  std::uint16_t group;
  std::uint16_t element;
  char vr[3];        // two letters and a NUL
  const char* name;  // Windows-1252 text
};

// dictionarySize entries, then one end marker (FFFF,FFFF) with an empty VR and name.
extern const DictStruct dictionary[];
extern const std::size_t dictionarySize;

struct UidNameStruct {
  const char* uid;
  const char* name;  // Windows-1252 text
};

extern const UidNameStruct uidNames[];
extern const std::size_t uidNamesSize;

// The dictionary entry of a tag, or null.
const DictStruct* findDictEntry(std::uint16_t group, std::uint16_t element);

// Sets the element's VR from the dictionary, "UN" for a tag it does not hold.
void lookupVR(DcmTag& element);
// The dictionary name of the element's tag, also setting the element's VR;
// "*** Unidentified ***" for an unknown tag, which is left as it was.
std::string lookupName(DcmTag& element);
// The display name of a UID (whole text, case and length matter), or "".
std::string uidName(const std::string& uid);
