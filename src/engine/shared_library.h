// Opening a shared library on first use, and finding its calls by name:
// libraries most runs never need (downloads, sound, fonts, images) are not
// loaded at every start.
#pragma once

#include <dlfcn.h>

#include <initializer_list>

namespace engine {

// The first of these names that opens, kept to the end of the program
// (RTLD_LOCAL: its names do not join the program's, which the loader would
// search on every bind); null when none does, the reason in dlerror().
inline void* Open_Shared_Library(std::initializer_list<const char*> sonames) {
  for (const char* name : sonames)
    if (void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return lib;
  return nullptr;
}

// Sets `call` to the library's function of that name; false when it has none.
template <class Call>
bool Find_Call(void* lib, Call& call, const char* name) {
  call = reinterpret_cast<Call>(dlsym(lib, name));
  return call != nullptr;
}

}  // namespace engine
