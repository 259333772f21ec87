/*
 * Hands out IDs from one shared counter, so draws of every kind interleave.
 */
#include "dicom/net/IdentifierCounter.h"

uint32_t IdentifierCounter = 1;

uint8_t UniqueID8() { return static_cast<uint8_t>(IdentifierCounter++); }

uint8_t UniqueOddID8() {
  // An even counter is skipped: 4 gives 5 and leaves 6.
  if (IdentifierCounter % 2 == 0) ++IdentifierCounter;
  return static_cast<uint8_t>(IdentifierCounter++);
}

uint16_t UniqueOddID16() {
  if (IdentifierCounter % 2 == 0) ++IdentifierCounter;
  return static_cast<uint16_t>(IdentifierCounter++);
}
