#pragma once
// The one-line text rendering of an element for the event log: tag, length,
// VR, dictionary name and a short rendering of a small value.

#include <string>
#include <string_view>

#include "dicom/data/DcmTag.h"

// The dump line of one element; sets the element's VR to the dictionary's
// when the tag is known. The name is converted to UTF-8; value bytes are
// copied as they are.
std::string formatTag(DcmTag& element);

// Windows-1252 text as UTF-8 (the five unassigned bytes become C1 controls).
std::string Windows1252ToUtf8(std::string_view text);
