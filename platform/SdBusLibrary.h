#pragma once
// sd-bus, loaded from libsystemd when the service manager is first opened
// instead of linked: libsystemd drags in gcrypt, lzma, zstd, lz4 and cap, and
// mapping them at every start cost wlsctl more than a whole echo does.

#include <systemd/sd-bus.h>

namespace platform {

// The sd-bus functions SystemdServiceManager calls, typed from sd-bus.h.
struct SdBusLibrary {
  decltype(&sd_bus_open_system) OpenSystem;
  decltype(&sd_bus_ref) Ref;
  decltype(&sd_bus_unref) Unref;
  decltype(&sd_bus_set_method_call_timeout) SetMethodCallTimeout;
  decltype(&sd_bus_call) Call;
  decltype(&sd_bus_call_method) CallMethod;
  decltype(&sd_bus_get_property_string) GetPropertyString;
  decltype(&sd_bus_get_property_strv) GetPropertyStrv;
  decltype(&sd_bus_get_property_trivial) GetPropertyTrivial;
  decltype(&sd_bus_message_new_method_call) MessageNewMethodCall;
  decltype(&sd_bus_message_set_allow_interactive_authorization) MessageSetAllowInteractiveAuthorization;
  decltype(&sd_bus_message_append) MessageAppend;
  decltype(&sd_bus_message_read) MessageRead;
  decltype(&sd_bus_message_skip) MessageSkip;
  decltype(&sd_bus_message_enter_container) MessageEnterContainer;
  decltype(&sd_bus_message_exit_container) MessageExitContainer;
  decltype(&sd_bus_message_unref) MessageUnref;
  decltype(&sd_bus_error_free) ErrorFree;
};

// Loads libsystemd.so.0 and resolves the table on the first call; every call
// returns the same table, or nullptr when the library or one of the functions
// is missing. The library stays loaded for the life of the process.
const SdBusLibrary* SdBus();

}  // namespace platform
