/*
 * Opens the OpenAL library with dlopen on first need, fills one shared table with every entry
 * point the list names, and returns that table until OpenAlUnload closes the library and clears
 * it.
 */
#include <dlfcn.h>

#include "platform/openal_library.h"

namespace platform {
namespace {

// The name the library is installed under (Debian's libopenal1).
constexpr const char* kLibraryName = "libopenal.so.1";

void* handle = nullptr;
OpenAl api;

}  // namespace

const OpenAl* OpenAlLoad() {
  if (handle != nullptr) return &api;
  handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  bool complete = true;
#define PULSEGEN_OPENAL_RESOLVE(type, name)                \
  api.name = reinterpret_cast<type>(dlsym(handle, #name)); \
  complete = complete && api.name != nullptr;
  PULSEGEN_OPENAL_FUNCTIONS(PULSEGEN_OPENAL_RESOLVE)
#undef PULSEGEN_OPENAL_RESOLVE
  if (!complete) {
    OpenAlUnload();
    return nullptr;
  }
  return &api;
}

void OpenAlUnload() {
  if (handle == nullptr) return;
  dlclose(handle);
  handle = nullptr;
  api = OpenAl{};
}

}  // namespace platform
