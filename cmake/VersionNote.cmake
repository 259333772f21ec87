# Every executable carries its own file-version record; a static library
# would let the linker drop it, so the record is compiled into each program.
set(WLS_VERSION_NOTE_SOURCE "${CMAKE_BINARY_DIR}/generated/VersionNote.cpp")
configure_file("${CMAKE_SOURCE_DIR}/platform/VersionNote.cpp.in" "${WLS_VERSION_NOTE_SOURCE}" @ONLY)

function(wls_add_version_note target)
  target_sources(${target} PRIVATE "${WLS_VERSION_NOTE_SOURCE}")
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}")
endfunction()
