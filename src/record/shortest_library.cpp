// The shortest digits from the C++ library's floating-point to_chars where it has one (Ryu in
// libstdc++, also in mingw's build for Windows), else double-conversion's (the web's libc++ 13).
#include <charconv>

#include "record/shortest.hpp"

namespace app {

char* put_shortest(char* p, double v) {
#if defined(__cpp_lib_to_chars)
  return std::to_chars(p, p + 32, v).ptr;
#else
  return put_shortest_portable(p, v);
#endif
}

}  // namespace app
