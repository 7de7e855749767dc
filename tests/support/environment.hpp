#pragma once

#include <cstdlib>
#include <string>

// An environment variable as a case sets it (null: unset), put back as it was afterwards.
class ScopedVariable {
  public:
    ScopedVariable(const char *name, const char *value) : name_(name) {
        const char *before = getenv(name);
        had_ = before != nullptr;
        if (had_)
            before_ = before;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (had_)
            setenv(name_, before_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

  private:
    const char *name_;
    bool had_ = false;
    std::string before_;
};
