// Coin amounts as the menus show them.
#pragma once

#include <cstdint>
#include <string>

namespace kalo {

/// The "N0" format: whole number, digits grouped in threes with ",", no decimals (1500000 -> "1,500,000").
std::string FormatN0(int64_t value);

}  // namespace kalo
