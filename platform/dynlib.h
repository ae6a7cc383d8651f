#pragma once
// Vendor libraries loaded on demand. Only sonames are accepted and they are
// resolved by the system loader alone (its cache and standard folders),
// never from the working folder or a path the settings could point at.
#include <initializer_list>
#include <string>

class dynlib {
 public:
  dynlib() = default;
  ~dynlib();
  dynlib(const dynlib&) = delete;
  dynlib& operator=(const dynlib&) = delete;

  // Loads the first of the names the loader finds; false when none. A name
  // holding a '/' is refused.
  bool open(std::initializer_list<const char*> sonames);
  void close();
  bool isOpen() const { return handle_ != nullptr; }
  const std::string& loadedName() const { return name_; }

  void* symbol(const char* name) const;
  template <class F>
  F function(const char* name) const {
    return reinterpret_cast<F>(symbol(name));
  }

  // Whether the loader finds one of the names (loads and releases it).
  static bool available(std::initializer_list<const char*> sonames);

 private:
  void* handle_ = nullptr;
  std::string name_;
};
