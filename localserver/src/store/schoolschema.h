#pragma once

#include <string>
#include <vector>

namespace orvane {
namespace localserver {

// The database schema as numbered steps: step N brings a database of version N-1 to version N.
// A new change is a new step at the end; released steps never change.
const std::vector<std::string>& schoolSchemaSteps();

}  // namespace localserver
}  // namespace orvane
