#pragma once

#include <nlohmann/json.hpp>

namespace korvane {

// What one bridge command hands back to the page: the result value when `ok`, otherwise
// the error value, which the page receives unchanged as the promise's rejection. Ordered, so
// records reach the page with their fields in the order they are defined.
struct CommandResult {
  bool ok = false;
  nlohmann::ordered_json value;

  static CommandResult success(nlohmann::ordered_json v) { return {true, std::move(v)}; }
  static CommandResult failure(nlohmann::ordered_json v) { return {false, std::move(v)}; }
};

}  // namespace korvane
