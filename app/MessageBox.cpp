/*
 * Keeps the one message-showing function in a function-local static, printing to standard error by
 * default; SetMessageBoxFn swaps it and ShowSimpleMessage calls it.
 */
#include "app/MessageBox.h"

#include <cstdio>

namespace {

void PrintToStandardError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

MessageBoxFn& CurrentFn() {
  static MessageBoxFn fn = PrintToStandardError;
  return fn;
}

}  // namespace

void ShowSimpleMessage(const std::string& text) {
  // An emptied function shows nothing.
  if (CurrentFn()) CurrentFn()(text);
}

MessageBoxFn SetMessageBoxFn(MessageBoxFn fn) {
  MessageBoxFn previous = std::move(CurrentFn());
  CurrentFn() = std::move(fn);
  return previous;
}
