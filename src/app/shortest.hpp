#pragma once
// The shortest decimal that reads back as the same double, laid out as C++'s floating-point
// to_chars lays it out: plainly or with an exponent, whichever is shorter (plainly when both are as
// long): "0.001", "1e-04", "1.5e+20". The shortest digits that round-trip are unique, so every
// writer here gives the same bytes; each needs room for 32 characters at p and a finite v.

namespace app {

// The fastest writer the platform has (shortest_dragonbox.cpp with {fmt}, else
// shortest_library.cpp).
char* put_shortest(char* p, double v);

// With double-conversion's digits, on every platform.
char* put_shortest_portable(char* p, double v);

// The layout of the value 0.DIGITS times 10 to the power `point`, n digits, after a minus sign
// when negative; nullptr, with nothing written, for a whole number that is written plainly: that
// shows its exact digits, as printf's %f would, which past 2^53 are not the shortest ones.
char* put_digits(char* p, bool negative, const char* digits, int n, int point);

}  // namespace app
