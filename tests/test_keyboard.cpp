// Key sampling: held keys and presses, once per press.

#include <gtest/gtest.h>

#include "engine/keyboard.hpp"

namespace {

using engine::Keyboard;

TEST(Keyboard, APressCountsInOneFrameAndHoldingDoesNotRepeatIt) {
  Keyboard k;
  k.key_down('R');
  k.sample();
  EXPECT_TRUE(k.pressed('R'));
  EXPECT_TRUE(k.held('R'));
  // No key_up came in between, so this second key_down must not count as a new press.
  k.key_down('R');  // auto-repeat from the system
  k.sample();
  EXPECT_FALSE(k.pressed('R'));
  EXPECT_TRUE(k.held('R'));
  k.key_up('R');
  k.sample();
  EXPECT_FALSE(k.held('R'));
  EXPECT_FALSE(k.pressed('R'));
}

TEST(Keyboard, AKeyDownAndUpBetweenFramesIsPressedButNotHeld) {
  Keyboard k;
  k.key_down(' ');
  k.key_up(' ');
  k.sample();
  EXPECT_TRUE(k.pressed(' '));
  EXPECT_FALSE(k.held(' '));
  // With no new events, a second sample drops the press, so a press lasts for one sample.
  k.sample();
  EXPECT_FALSE(k.pressed(' '));
}

TEST(Keyboard, ReleasedAndPressedAgainBetweenFramesIsANewPress) {
  Keyboard k;
  k.key_down('P');
  k.sample();
  // Both samples see P down, so comparing held states alone would miss this press; it has to be
  // noted when key_down arrives.
  k.key_up('P');
  k.key_down('P');
  k.sample();
  EXPECT_TRUE(k.pressed('P'));
  EXPECT_TRUE(k.held('P'));
}

TEST(Keyboard, ReleaseAllLeavesNothingHeld) {
  Keyboard k;
  k.key_down('W');
  k.key_down(' ');
  k.release_all();
  k.sample();
  EXPECT_FALSE(k.held('W'));
  EXPECT_FALSE(k.held(' '));
  EXPECT_TRUE(k.pressed('W'));  // it did go down before the focus was lost
}

TEST(Keyboard, FramesWithoutEventsKeepTheSnapshotAndTheOnlyChangeIsSeen) {
  Keyboard k;
  k.key_down('W');
  k.sample();
  for (int frame = 0; frame < 3; ++frame) {
    k.sample();
    EXPECT_TRUE(k.held('W'));
    EXPECT_FALSE(k.pressed('W'));
    EXPECT_FALSE(k.any_pressed());
  }
  // A change alone between two frames, each of the three kinds, reaches the next snapshot.
  k.release_all();
  EXPECT_TRUE(k.held('W'));  // until the frame samples
  k.sample();
  EXPECT_FALSE(k.held('W'));
  k.key_down('A');
  k.sample();
  k.sample();
  k.key_up('A');
  k.sample();
  EXPECT_FALSE(k.held('A'));
  EXPECT_FALSE(k.pressed('A'));
}

TEST(Keyboard, CodesOutsideTheTableAreIgnored) {
  Keyboard k;
  k.key_down(-1);
  // Codes -1 and 256 sit just outside 0 to 255; any_pressed would also reveal one wrapped onto
  // another key.
  k.key_down(256);
  k.sample();
  EXPECT_FALSE(k.any_pressed());
  EXPECT_FALSE(k.held(256));
}

}  // namespace
