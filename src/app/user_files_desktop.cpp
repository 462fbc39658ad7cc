// On the desktop a file of the player's is kept once it is written: nothing to tell anyone.

#include "app/user_files.hpp"

namespace app {

void user_file_written() {}

}  // namespace app
