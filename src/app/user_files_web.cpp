// The page's game keeps its home folder in the browser's storage, which learns of a file written
// there only when told (web/page.js). Under node there is no page to tell.

#include <emscripten/emscripten.h>

#include "app/user_files.hpp"

namespace app {

namespace {

EM_JS(void, page_user_file_written, (), {
  if (Module.driftmarkSaved)
    Module.driftmarkSaved();
});

}  // namespace

void user_file_written() {
  page_user_file_written();
}

}  // namespace app
