// Numbers as text, byte for byte as the C library's printf writes them in
// the C locale, without reading a format: the text files the game writes
// (racing lines, setups) hold thousands of numbers, and a format parsed for
// each one was most of what writing them cost.
#pragma once

// Room for the longest text either function writes, its terminating 0
// included: "%f" of -FLT_MAX is a sign, 39 digits, a point and 6 decimals.
inline constexpr int kNumberTextRoom = 48;

// printf("%d", value) into text (kNumberTextRoom bytes, 0-terminated); the
// length written.
int int_text(int value, char* text);

// printf("%f", value) of a float (promoted to double, as printf takes it)
// into text (kNumberTextRoom bytes, 0-terminated); the length written. The
// exact binary value rounded to 6 decimals, halves to even, "-" on every
// negative value and on -0; "inf", "-nan" and the like as printf spells
// them.
int fixed6_text(float value, char* text);
