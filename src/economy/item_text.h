// How the HUD writes an amount of metal or meat.
#pragma once

#include <string>

// Rounded to one decimal (ties to even), shortest invariant form: "600",
// "12.5", "0.2".
std::string Counter_Text(float amount);
