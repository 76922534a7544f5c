//===- ScopedEnvironment.h - Private environment for one test ------------===//
//
// Sets or unsets variables for the life of the object and restores what was
// there before, so that tests of environment-driven lookups do not leak into
// each other.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_UNIT_SUPPORT_SCOPEDENVIRONMENT_H
#define ZELK_TEST_UNIT_SUPPORT_SCOPEDENVIRONMENT_H

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace V::test {

class ScopedEnvironment {
public:
  /// Unsets every one of \p names for the life of the object.
  explicit ScopedEnvironment(std::initializer_list<const char *> names = {}) {
    for (const char *name : names)
      unset(name);
  }
  ScopedEnvironment(const ScopedEnvironment &) = delete;
  ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
  ~ScopedEnvironment() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

  void set(const char *name, const std::string &value) {
    save(name);
    ::setenv(name, value.c_str(), 1);
  }
  void unset(const char *name) {
    save(name);
    ::unsetenv(name);
  }

private:
  void save(const char *name) {
    const char *value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value)
                                   : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace V::test

#endif // ZELK_TEST_UNIT_SUPPORT_SCOPEDENVIRONMENT_H
