#pragma once
// The process-wide counter from which presentation context IDs and DIMSE
// message IDs are drawn. The draws share it, so each value depends on every
// earlier draw: in a fresh run UniqueOddID8 gives 1 and a following
// UniqueOddID16 gives 3.

#include <cstdint>

// The next value to hand out; 1 at program start. Only the window thread draws.
extern uint32_t IdentifierCounter;

// The counter's low 8 bits; then the counter moves on by one.
uint8_t UniqueID8();
// The next odd value's low 8 bits (presentation context IDs).
uint8_t UniqueOddID8();
// The next odd value's low 16 bits (message IDs).
uint16_t UniqueOddID16();
