// Sets or clears environment variables for one test, then puts them back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

    void set(const std::string& name, const std::string& value);
    void clear(const std::string& name);

private:
    void save(const std::string& name);

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
