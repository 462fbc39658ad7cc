# Writes the page's service worker (web/sw.js.in) into the built page's folder WEB_DIR, with the
# list of the files it keeps for play offline and their version: a hash of them all, so that any
# change of a file is a new version. Run after each build of the page:
#   cmake -DSOURCE=web/sw.js.in -DWEB_DIR=BUILD/web -P cmake/web_offline.cmake
file(GLOB names RELATIVE ${WEB_DIR} ${WEB_DIR}/*)
list(REMOVE_ITEM names sw.js)
list(SORT names)
set(hashes "")
set(quoted "'./'")
foreach(name IN LISTS names)
  if(IS_DIRECTORY ${WEB_DIR}/${name})
    continue()
  endif()
  file(SHA256 ${WEB_DIR}/${name} hash)
  string(APPEND hashes "${name} ${hash}\n")
  string(APPEND quoted ", '${name}'")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 DRIFTMARK_WEB_VERSION)
set(DRIFTMARK_WEB_FILES ${quoted})
configure_file(${SOURCE} ${WEB_DIR}/sw.js @ONLY)
