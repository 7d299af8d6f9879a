/*
 * Sets up the console, then runs the tool with its arguments, program name removed.
 */
#include <string>
#include <vector>

#include "app/app.h"
#include "screen/console.h"

int main(int argc, char** argv) {
    startUpConsole();
    // With argc 0 both ends are argv itself, which gives an empty list.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return run(args);
}
