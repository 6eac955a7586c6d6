// The program: the platform adapters, the engine, the game controller and
// the script runner wired together, windowed or headless.
#pragma once

#include <memory>
#include <string>

#include "app/options.h"
#include "app/script.h"

// Runs the program; returns the process exit code.
int Run_Program(const Program_Options& options);
