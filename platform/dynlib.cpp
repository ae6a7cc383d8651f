/*
 * Keeps at most one library handle per object: open() closes the one held before it tries the
 * names in order, and the destructor closes the last.
 */
#include "platform/dynlib.h"

#include <cstring>
#include <dlfcn.h>

dynlib::~dynlib() { close(); }

bool dynlib::open(std::initializer_list<const char*> sonames) {
  close();
  for (const char* n : sonames) {
    if (!n || !*n || std::strchr(n, '/')) continue;
    // RTLD_NOW resolves the library's function references at load, so one that lacks a dependency
    // fails here and the next name is tried.
    handle_ = dlopen(n, RTLD_NOW | RTLD_LOCAL);
    if (handle_) {
      name_ = n;
      return true;
    }
  }
  return false;
}

void dynlib::close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  name_.clear();
}

void* dynlib::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

bool dynlib::available(std::initializer_list<const char*> sonames) {
  dynlib l;
  return l.open(sonames);
}
