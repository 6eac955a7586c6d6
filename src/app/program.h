// The program: the platform adapters, the engine, the game controller and
// the script runner wired together, windowed or headless.
#pragma once

#include <memory>
#include <string>

#include "app/options.h"
#include "app/script.h"
#include "net/multiplayer_service.h"

// The room service the program connects with, for a server at HOST:PORT.
std::unique_ptr<Multiplayer_Service> Make_Room_Service(const std::string& address);

// Runs the program; returns the process exit code.
int Run_Program(const Program_Options& options);
