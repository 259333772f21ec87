#include "platform/SdBusLibrary.h"

#include <dlfcn.h>

namespace platform {
namespace {

// Declared is the type sd-bus.h gives the function, so a table entry that
// does not match its name fails to compile.
template <typename Declared>
bool Resolve(void* library, const char* name, Declared& function) {
  function = reinterpret_cast<Declared>(dlsym(library, name));
  return function != nullptr;
}

#define WLS_RESOLVE(member, function) Resolve<decltype(&function)>(library, #function, table.member)

const SdBusLibrary* Load() {
  void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static SdBusLibrary table;
  const bool resolved =
      WLS_RESOLVE(OpenSystem, sd_bus_open_system) && WLS_RESOLVE(Ref, sd_bus_ref) &&
      WLS_RESOLVE(Unref, sd_bus_unref) && WLS_RESOLVE(SetMethodCallTimeout, sd_bus_set_method_call_timeout) &&
      WLS_RESOLVE(Call, sd_bus_call) && WLS_RESOLVE(CallMethod, sd_bus_call_method) &&
      WLS_RESOLVE(GetPropertyString, sd_bus_get_property_string) &&
      WLS_RESOLVE(GetPropertyStrv, sd_bus_get_property_strv) &&
      WLS_RESOLVE(GetPropertyTrivial, sd_bus_get_property_trivial) &&
      WLS_RESOLVE(MessageNewMethodCall, sd_bus_message_new_method_call) &&
      WLS_RESOLVE(MessageSetAllowInteractiveAuthorization, sd_bus_message_set_allow_interactive_authorization) &&
      WLS_RESOLVE(MessageAppend, sd_bus_message_append) && WLS_RESOLVE(MessageRead, sd_bus_message_read) &&
      WLS_RESOLVE(MessageSkip, sd_bus_message_skip) &&
      WLS_RESOLVE(MessageEnterContainer, sd_bus_message_enter_container) &&
      WLS_RESOLVE(MessageExitContainer, sd_bus_message_exit_container) &&
      WLS_RESOLVE(MessageUnref, sd_bus_message_unref) && WLS_RESOLVE(ErrorFree, sd_bus_error_free);
  if (!resolved) {
    // An older libsystemd without one of them: as good as none.
    dlclose(library);
    return nullptr;
  }
  return &table;
}

#undef WLS_RESOLVE

}  // namespace

const SdBusLibrary* SdBus() {
  // Once per process, also when several threads open a manager at once.
  static const SdBusLibrary* const loaded = Load();
  return loaded;
}

}  // namespace platform
