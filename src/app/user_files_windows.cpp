// The player's folders on Windows: both in %APPDATA%\Driftmark.

#include <cstdlib>
#include <string>

#include "app/user_files.hpp"

namespace app {

std::optional<std::filesystem::path> user_folder(UserFolder) {
  // The wide form: a user name outside the code page still gives the right folder. A relative
  // value is ignored, as elsewhere.
  const wchar_t* v = _wgetenv(L"APPDATA");
  if (v == nullptr || *v == 0)
    return std::nullopt;
  std::filesystem::path appdata(v);
  if (!appdata.is_absolute())
    return std::nullopt;
  return appdata / "Driftmark";
}

}  // namespace app
