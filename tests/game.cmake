# The game's own objects: the player, the lines, failure, the pickup, and a scripted run through the
# real executable.
driftmark_test(test_player)
driftmark_test(test_lines)
driftmark_test(test_failure)
driftmark_test(test_pickup)
