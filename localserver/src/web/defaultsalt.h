#pragma once

// The salt that request signatures are checked with unless the server is given another one
// (--signing-salt). The client's server settings default to the same text; a client test
// compares the two, so this header stays free of anything but the constant.
namespace orvane {
constexpr const char kDefaultSigningSalt[] = "orvane4local7school2signing";
}  // namespace orvane
