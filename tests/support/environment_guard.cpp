/*
 * Changes environment variables and undoes it when the guard ends: set and clear first record the
 * present value through save, and the destructor puts the records back.
 */
#include "environment_guard.h"

#include <cstdlib>

EnvironmentGuard::~EnvironmentGuard() {
    // Newest first, so a variable changed twice ends as it began.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

void EnvironmentGuard::set(const std::string& name, const std::string& value) {
    save(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void EnvironmentGuard::clear(const std::string& name) {
    save(name);
    unsetenv(name.c_str());
}

void EnvironmentGuard::save(const std::string& name) {
    // Null means the variable isn't set; it is kept as nullopt, so the destructor removes the
    // variable instead of leaving it empty.
    const char* value = getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}
