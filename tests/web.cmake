# The web build runs the suite under node. What a WebAssembly program cannot do there is left out,
# and one test per executable says which of its tests and why (reported as skipped): it cannot
# start a process, so the tests that run the game's executable are played by
# tests/cross_platform.sh instead (driftmark.js beside the Linux game); and SDL's pads and
# sound device and its window on the web are the browser's gamepads, audio and page, which node
# has not. The browser test (tests/web) plays the page game itself.
set(web_process "they run the game's executable as a process, which a WebAssembly program cannot start (tests/cross_platform.sh plays the game under node instead)")
set(web_browser "they open SDL's pads or sound device, which on the web are the browser's gamepads and audio: node has neither")
set(web_window "they open the game's window, which on the web is the page's canvas (src/platform/sdl/web_display.cpp): node has no page")

# driftmark_web_skip(executable filter why): in the web build, the tests of `executable` that
# match the gtest filter are left out.
macro(driftmark_web_skip executable filter why)
  set(web_skip_${executable}_filter "${filter}")
  set(web_skip_${executable}_why "${why}")
endmacro()

driftmark_web_skip(test_cli "*" "${web_process}")
driftmark_web_skip(test_recordings "*" "${web_process}")
driftmark_web_skip(test_share "*" "${web_process}")
driftmark_web_skip(test_game_run "ScriptedRun.*" "${web_process}")
driftmark_web_skip(test_best_time "BestTimeOfTheGame.*" "${web_process}")
driftmark_web_skip(test_broken_data "BrokenDataThroughTheExecutable.*" "${web_process}")
driftmark_web_skip(test_settings "SettingsOfTheGame.*" "${web_process}")
driftmark_web_skip(test_sdl_app "*" "${web_window}, or ${web_process}")
driftmark_web_skip(test_sdl_keys "*" "${web_window}")
driftmark_web_skip(test_machine "*" "${web_window}")
driftmark_web_skip(test_outputs "OutputNames.*:OutputsInPlace.*:OutputsRefused.*:TemporaryFiles.*:StopSignals.*"
  "${web_process}")
driftmark_web_skip(test_sdl_pads "SdlPads.*:PadPlaysTheGame.*:SdlPadMappings.TheDataDirectorysMappingsAndTheEnvironmentsAreBothHonoured" "${web_browser}")
driftmark_web_skip(test_sdl_audio "SoundFiles.*" "${web_browser}")

# What is left out, said by a test that is reported as skipped.
function(driftmark_web_left_out name filter why)
  add_test(NAME ${name}_left_out_on_the_web COMMAND ${DRIFTMARK_NODE} -e
    "console.log(process.argv[1]); process.exit(77)" "${filter}: ${why}")
  set_tests_properties(${name}_left_out_on_the_web PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
endfunction()
