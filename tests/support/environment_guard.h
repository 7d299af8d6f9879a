// Sets or clears environment variables for one test, then puts them back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class environmentGuard {
public:
    environmentGuard() = default;
    ~environmentGuard();
    environmentGuard(const environmentGuard&) = delete;
    environmentGuard& operator=(const environmentGuard&) = delete;

    void set(const std::string& name, const std::string& value);
    void clear(const std::string& name);

private:
    void save(const std::string& name);

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
