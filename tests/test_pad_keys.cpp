// Pads as the game's keys: which control gives which key, the stick's thresholds, focus loss,
// and the keyboard and several pads combined into one keyboard.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/keyboard.hpp"
#include "platform/keys/key_sources.hpp"
#include "platform/keys/pad_keys.hpp"

namespace {

using platform::keys::KeyChange;
using platform::keys::KeySet;
using platform::keys::KeySources;
using platform::keys::PadAxis;
using platform::keys::PadButton;
using platform::keys::PadKeys;
using platform::keys::PadState;
namespace vk = engine::vk;

constexpr int kR = 'R';

// Each code is used directly as an index into the set, so callers must pass only codes from 0 up
// to the set's size.
KeySet keys(std::initializer_list<int> codes) {
  KeySet k;
  for (int c : codes)
    k[static_cast<std::size_t>(c)] = true;
  return k;
}

// Writes a set as the indices it holds in rising order, so {kR} becomes "{82}" and an empty set
// "{}". The tests compare these strings rather than the sets, so that a failure shows which keys
// differ.
std::string names(const KeySet& k) {
  std::string s;
  for (std::size_t i = 0; i < k.size(); ++i) {
    if (k[i])
      s += (s.empty() ? "" : " ") + std::to_string(i);
  }
  return "{" + s + "}";
}

PadState with_buttons(std::initializer_list<PadButton> buttons) {
  PadState s;
  for (PadButton b : buttons)
    s.set_button(b, true);
  return s;
}

TEST(PadKeys, EachButtonGivesItsKeyByPosition) {
  using B = PadButton;
  // The rows with an empty set matter as much as the others: they pin down which buttons must do
  // nothing. Back with Start must give Escape alone, without the R that Start gives by itself.
  const struct {
    std::vector<B> buttons;
    KeySet want;
  } cases[] = {
      {{B::south}, keys({vk::space})},
      {{B::right_shoulder}, keys({vk::space})},
      {{B::east}, {}},
      {{B::west}, {}},
      {{B::north}, {}},
      {{B::left_shoulder}, {}},
      {{B::left_stick}, {}},
      {{B::right_stick}, {}},
      {{B::guide}, {}},
      {{B::back}, {}},
      {{B::start}, keys({kR})},
      {{B::back, B::start}, keys({vk::escape})},
      {{B::dpad_up}, keys({vk::up})},
      {{B::dpad_down}, keys({vk::down})},
      {{B::dpad_left}, keys({vk::left})},
      {{B::dpad_right}, keys({vk::right})},
      {{B::dpad_up, B::dpad_left, B::south}, keys({vk::up, vk::left, vk::space})},
      {{B::south, B::right_shoulder}, keys({vk::space})},
  };
  for (const auto& c : cases) {
    PadState s;
    std::string label;
    for (B b : c.buttons) {
      s.set_button(b, true);
      label += std::to_string(static_cast<int>(b)) + " ";
    }
    // A new PadKeys for each row, because it remembers earlier updates and a row must not depend
    // on the one before.
    PadKeys pad;
    EXPECT_EQ(names(pad.update(s)), names(c.want)) << "buttons " << label;
  }
}

TEST(PadKeys, NoSingleButtonQuits) {
  for (int b = 0; b < platform::keys::kPadButtonCount; ++b) {
    PadState s;
    // Written by index instead of through set_button, so the loop covers the whole button range
    // without a list of names that could fall behind the enum.
    s.buttons[static_cast<std::size_t>(b)] = true;
    PadKeys pad;
    EXPECT_FALSE(pad.update(s)[vk::escape]) << "button " << b;
  }
}

TEST(PadKeys, BackThenStartQuitsAndStartAloneRestarts) {
  using B = PadButton;
  // One pad lives through the whole sequence. The keys follow the buttons held now: when Back is
  // let go while Start stays down, Escape ends and R begins in the same update.
  PadKeys pad;
  EXPECT_EQ(names(pad.update(with_buttons({B::back}))), names({}));
  EXPECT_EQ(names(pad.update(with_buttons({B::back, B::start}))), names(keys({vk::escape})));
  EXPECT_EQ(names(pad.update(with_buttons({B::start}))), names(keys({kR})));
  EXPECT_EQ(names(pad.update(with_buttons({}))), names({}));
}

// One axis moved through a sequence of positions: what the pad holds after each.
TEST(PadKeys, TheStickAndTheTriggerHaveADeadZoneAndHysteresis) {
  using A = PadAxis;
  using platform::keys::kAxisOff;
  using platform::keys::kAxisOn;
  const struct {
    A axis;
    int key;  // held when pushed far enough; -1: none
    // Position and expected hold, in order. The order is part of the test: kAxisOn - 1 is not held
    // on the way up from rest, but is held after kAxisOn has been reached.
    std::vector<std::pair<int, bool>> steps;
  } cases[] = {
      {A::left_x,
       vk::right,
       {{0, false},
        {kAxisOn - 1, false},
        {kAxisOn, true},
        {kAxisOff, true},  // resting between the thresholds: stays
        {kAxisOn - 1, true},
        {kAxisOff - 1, false},
        {kAxisOn - 1, false},  // and stays off until pushed past "on" again
        {32767, true},
        {0, false}}},
      {A::left_x,
       vk::left,
       {{-(kAxisOn - 1), false},
        {-kAxisOn, true},
        {-kAxisOff, true},
        {-(kAxisOff - 1), false},
        {-32768, true},
        {0, false}}},
      {A::left_y,
       vk::down,
       {{kAxisOn - 1, false}, {kAxisOn, true}, {kAxisOff, true}, {kAxisOff - 1, false}}},
      {A::left_y,
       vk::up,
       {{-(kAxisOn - 1), false}, {-kAxisOn, true}, {-kAxisOff, true}, {-(kAxisOff - 1), false}}},
      {A::right_trigger,
       vk::space,
       {{0, false},
        {kAxisOn - 1, false},
        {kAxisOn, true},
        {kAxisOff, true},
        {kAxisOff - 1, false},
        {32767, true}}},
      {A::left_trigger, -1, {{32767, false}}},
      {A::right_x, -1, {{32767, false}, {-32768, false}}},
      {A::right_y, -1, {{32767, false}, {-32768, false}}},
  };
  for (const auto& c : cases) {
    // The pad is created per row and kept across its steps, since the answer between the two
    // thresholds depends on what the previous update held.
    PadKeys pad;
    PadState s;
    for (const auto& [value, held] : c.steps) {
      s.set_axis(c.axis, value);
      // Rows with key -1 are false in each step, so -1 never reaches keys(), where it would index
      // far outside the set.
      const KeySet want = held ? keys({c.key}) : KeySet{};
      EXPECT_EQ(names(pad.update(s)), names(want))
          << "axis " << static_cast<int>(c.axis) << " at " << value;
    }
  }
}

TEST(PadKeys, AFullyPushedStickMovesInEightDirections) {
  // Full pushes at a few angles (degrees from the right, counter-clockwise; y grows downwards).
  const struct {
    // Raw stick positions. 32767 times the sine of 22.5 degrees is about 12539 and must not count
    // as up, while 13848 at 25 degrees must. The rows therefore pass only if kAxisOn is above
    // 12539 and no higher than 13848; moving the threshold out of that range changes the
    // diagonals.
    int x, y;
    KeySet want;
  } cases[] = {
      {32767, 0, keys({vk::right})},
      {30273, -12539, keys({vk::right})},          // 22.5 degrees: still straight right
      {29697, -13848, keys({vk::right, vk::up})},  // 25 degrees: up and right
      {23170, -23170, keys({vk::right, vk::up})},
      {0, -32768, keys({vk::up})},
      {-23170, 23170, keys({vk::left, vk::down})},
      {-32768, 0, keys({vk::left})},
  };
  for (const auto& c : cases) {
    PadState s;
    s.set_axis(PadAxis::left_x, c.x);
    s.set_axis(PadAxis::left_y, c.y);
    PadKeys pad;
    EXPECT_EQ(names(pad.update(s)), names(c.want)) << c.x << ", " << c.y;
  }
}

// The arrow is the union of both controls, so letting go of the D-pad changes nothing until the
// stick is centred too.
TEST(PadKeys, TheDpadAndTheStickHoldTheSameArrow) {
  PadState s = with_buttons({PadButton::dpad_right});
  s.set_axis(PadAxis::left_x, 32767);
  PadKeys pad;
  EXPECT_EQ(names(pad.update(s)), names(keys({vk::right})));
  s.set_button(PadButton::dpad_right, false);
  EXPECT_EQ(names(pad.update(s)), names(keys({vk::right}))) << "the stick still holds it";
  s.set_axis(PadAxis::left_x, 0);
  EXPECT_EQ(names(pad.update(s)), names({}));
}

TEST(PadKeys, AfterFocusLossAHeldControlMustBeLetGoBeforeItCountsAgain) {
  PadState s = with_buttons({PadButton::south, PadButton::dpad_up});
  PadKeys pad;
  pad.update(s);
  // Empties the held keys but must remember which were down. Otherwise the next update with the
  // same state would press Space and Up again by itself.
  pad.release_all();
  EXPECT_EQ(names(pad.held()), names({}));
  EXPECT_EQ(names(pad.update(s)), names({})) << "still held on the pad, but let go for the game";
  // A control pressed after the focus loss counts at once; the others wait for a let-go.
  s.set_button(PadButton::dpad_left, true);
  // Only Left appears: Space and Up are still waiting, and a new press elsewhere must not free
  // them.
  EXPECT_EQ(names(pad.update(s)), names(keys({vk::left})));
  s.set_button(PadButton::south, false);
  // This update is needed for the pad to see South up. Without it, the press that follows would
  // look like the same unbroken hold.
  EXPECT_EQ(names(pad.update(s)), names(keys({vk::left})));
  s.set_button(PadButton::south, true);
  // Up is still absent, as dpad_up has been down since before the release.
  EXPECT_EQ(names(pad.update(s)), names(keys({vk::left, vk::space})));
  // A key held by two controls comes back once both let go.
  PadState t = with_buttons({PadButton::right_shoulder});
  t.set_axis(PadAxis::right_trigger, 32767);
  PadKeys other;
  other.update(t);
  other.release_all();
  t.set_button(PadButton::right_shoulder, false);
  // The wait belongs to the key, not to the single control: one of Space's two holders going up is
  // not enough.
  EXPECT_EQ(names(other.update(t)), names({})) << "the trigger still holds Space";
  t.set_axis(PadAxis::right_trigger, 0);
  // The update in which nothing holds Space, which ends the wait. South can then press it, though
  // South was not among the controls held at the release.
  other.update(t);
  t.set_button(PadButton::south, true);
  EXPECT_EQ(names(other.update(t)), names(keys({vk::space})));
}

// Builds the expected list. Comparing it with the real one checks the order of the changes as well
// as their content.
std::vector<KeyChange> changes(std::initializer_list<std::pair<int, bool>> list) {
  std::vector<KeyChange> v;
  for (const auto& [k, d] : list)
    v.push_back({k, d});
  return v;
}

TEST(KeySources, TwoPadsHoldingTheSameKeyPressItOnceAndReleaseItWithTheLast) {
  KeySources src;
  std::vector<KeyChange> out;
  // The first argument identifies the pad and the set is everything it holds now, not a
  // difference. Changes are appended to out, which is why the test clears it between stages.
  src.pad(3, keys({vk::space}), out);
  EXPECT_EQ(out, changes({{vk::space, true}}));
  out.clear();
  src.pad(7, keys({vk::space}), out);  // the same pad shown twice
  src.pad(3, {}, out);
  EXPECT_TRUE(out.empty());
  src.pad(7, {}, out);
  EXPECT_EQ(out, changes({{vk::space, false}}));
}

TEST(KeySources, TheKeyboardAndAPadShareEveryKey) {
  KeySources src;
  std::vector<KeyChange> out;
  src.keyboard(vk::left, true, out);
  src.pad(1, keys({vk::left, vk::up}), out);
  // Neither this release nor the press after it is reported, because the pad holds Left
  // throughout. When the pad then lets go of both keys, the keyboard still has Left, so only Up is
  // released. Six source changes end as three reported ones.
  src.keyboard(vk::left, false, out);  // the pad still holds it
  src.keyboard(vk::left, true, out);
  src.pad(1, {}, out);
  EXPECT_EQ(out, changes({{vk::left, true}, {vk::up, true}, {vk::up, false}}));
  out.clear();
  src.keyboard(vk::left, false, out);
  src.keyboard(vk::left, false, out);  // an up for a key already up
  // Codes just outside the range at either end must be ignored and add nothing to the list.
  src.keyboard(-1, true, out);
  src.keyboard(engine::kKeyCount, true, out);
  EXPECT_EQ(out, changes({{vk::left, false}}));
}

TEST(KeySources, APadRemovedMidPressLetsGoOfWhatOnlyItHeld) {
  KeySources src;
  std::vector<KeyChange> out;
  src.pad(1, keys({vk::space, vk::right}), out);
  src.keyboard(vk::right, true, out);
  out.clear();
  // Removal reports the releases itself, so the caller need not send an empty set first. Right
  // stays down since the keyboard holds it as well.
  src.remove_pad(1, out);
  EXPECT_EQ(out, changes({{vk::space, false}}));
  EXPECT_EQ(names(src.held()), names(keys({vk::right})));
  out.clear();
  // An id that is no longer known, or never was, gives no change, so removing a pad twice does no
  // harm.
  src.remove_pad(1, out);  // gone already
  src.remove_pad(99, out);
  EXPECT_TRUE(out.empty());
}

TEST(KeySources, FocusLossLetsGoOfEverySource) {
  KeySources src;
  std::vector<KeyChange> out;
  src.pad(1, keys({vk::space}), out);
  src.keyboard(vk::up, true, out);
  out.clear();
  // Takes no list and so reports no releases: whoever follows the changes must let go of its own
  // keys separately.
  src.release_all();
  EXPECT_EQ(names(src.held()), names({}));
  // Afterwards each source presses afresh.
  src.keyboard(vk::up, true, out);
  src.pad(1, keys({vk::space}), out);
  // Unlike PadKeys, the sources do not wait for a let-go here. The same states passed in again
  // count as new presses.
  EXPECT_EQ(out, changes({{vk::up, true}, {vk::space, true}}));
}

// Through the engine's keyboard: pressed in one frame when the combined state goes down,
// never again while any source keeps holding it.
TEST(KeySources, TheGameSeesOnePressPerCombinedPress) {
  KeySources src;
  engine::Keyboard kb;
  std::vector<KeyChange> out;
  auto deliver = [&] {
    // Hands over the changes in the order they came, then samples once, which stands for one
    // frame. Sampling after each change would split a release and a press over two frames.
    for (const KeyChange& c : out) {
      if (c.down)
        kb.key_down(c.key);
      else
        kb.key_up(c.key);
    }
    out.clear();
    kb.sample();
  };
  src.pad(1, keys({kR}), out);
  deliver();
  EXPECT_TRUE(kb.pressed(kR));
  // Pad 2 takes R before pad 1 drops it, so the combined key never goes up and deliver() has no
  // changes to pass on; the sample alone must end the press.
  src.pad(2, keys({kR}), out);
  src.pad(1, {}, out);
  src.keyboard(kR, true, out);
  deliver();
  EXPECT_FALSE(kb.pressed(kR));
  EXPECT_TRUE(kb.held(kR));
  // No change yet, as pad 2 still holds R. The next two calls add an up and a down, so the
  // keyboard must notice a press even though R is held at both samples.
  src.keyboard(kR, false, out);
  src.pad(2, {}, out);
  src.pad(2, keys({kR}), out);  // let go and pressed again before the frame: a new press
  deliver();
  EXPECT_TRUE(kb.pressed(kR));
  EXPECT_TRUE(kb.held(kR));
}

}  // namespace
