#pragma once

#include <stdexcept>
#include <string>

namespace content {

// A data file or asset that cannot be used. The message names the file and the field.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace content
