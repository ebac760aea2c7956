#pragma once

#include <stdexcept>

namespace vellum::ui::shell {

// The failure the shell controls raise when asked for something they cannot do; its message is
// shown to the user as it stands ("Invalid folder").
class ShellError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vellum::ui::shell
