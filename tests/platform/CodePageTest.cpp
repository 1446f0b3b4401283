/*
 * Checks the conversions between the OEM code page (CP437), Windows-1252, named code pages and
 * UTF-8, together with the UTF-8 validity tests and the single-character decoder and encoder. Each
 * test feeds fixed byte strings to the conversion functions and compares the result with an exact
 * expected string. The only shared inputs are the literal case tables, so the tests can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"

// OemToChar must give a distinct UTF-8 text for each of the 256 bytes, because CharToOem has to
// restore the exact original string, control bytes included.
TEST(CodePage, EveryCp437ByteRoundTrips) {
  std::string All;
  // Byte values 0 through 255 are appended in order, so All holds each byte once, with NUL at
  // index 0 and no terminator.
  for (int B = 0; B < 256; ++B) All += static_cast<char>(B);
  std::string Utf8 = OemToChar(All);
  EXPECT_TRUE(IsValidUtf8(Utf8));
  EXPECT_EQ(CharToOem(Utf8), All);
  // The lower 128 bytes are plain ASCII and must pass through OemToChar unchanged.
  EXPECT_EQ(OemToChar(All.substr(0, 128)), All.substr(0, 128));
}

TEST(CodePage, Cp437KnownAnswers) {
  const struct {
    const char* Oem;
    const char* Utf8;
  } Cases[] = {
      {"caf\x82.txt", "caf\u00e9.txt"},          // é
      {"\x8e\x99\x9a", "\u00c4\u00d6\u00dc"},    // ÄÖÜ
      {"\xc9\xcd\xbb", "\u2554\u2550\u2557"},    // ╔═╗
      {"\xb0\xb3\xdb", "\u2591\u2502\u2588"},    // ░│█
      {"\xe1\xe3\x9e", "\u00df\u03c0\u20a7"},    // ßπ₧
      {"\xff", "\u00a0"},
      {"A/b\\c", "A/b\\c"},
  };
  // Each pair is checked in both directions, so every mapping must be the inverse of the other.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Utf8);
    EXPECT_EQ(OemToChar(C.Oem), C.Utf8);
    EXPECT_EQ(CharToOem(C.Utf8), C.Oem);
  }
}

// Each code point missing from the target code page becomes one "?". Each byte of a malformed
// sequence also becomes its own "?", so an overlong or surrogate sequence yields one mark per byte
// rather than one per sequence.
TEST(CodePage, UnmappableAndMalformedBecomeQuestionMarks) {
  const struct {
    const char* Utf8;
    const char* Oem;
    const char* Windows1252;
  } Cases[] = {
      {"\u20ac", "?", "\x80"},                        // € only in 1252
      {"\u0160ka", "?ka", "\x8aka"},                  // Š
      {"\u00e9", "\x82", "\xe9"},
      {"\u0105", "?", "?"},                           // ą in neither
      {"\u65e5\u672c", "??", "??"},
      {"\U0001F600x", "?x", "?x"},
      {"\u0081", "?", "?"},                           // a C1 control is not byte 0x81
      {"a\xffz", "a?z", "a?z"},
      {"\xc3", "?", "?"},                             // cut short
      {"\xc0\xaf", "??", "??"},                       // overlong "/"
      {"\xed\xa0\x80", "???", "???"},                 // surrogate
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Utf8);
    EXPECT_EQ(CharToOem(C.Utf8), C.Oem);
    EXPECT_EQ(CharToWindows1252(C.Utf8), C.Windows1252);
  }
}

// In this table LooksLikeUtf8 is true only for valid input that holds at least one multi-byte
// sequence. Empty and pure ASCII text are valid but do not count, and an embedded NUL does not
// disqualify the text.
TEST(CodePage, Utf8Validity) {
  const struct {
    const char* What;
    // A std::string is used so the "NUL inside" case keeps its explicit length of 4 instead of
    // stopping at the NUL.
    std::string Bytes;
    bool Valid;
    bool Looks;
  } Cases[] = {
      {"empty", "", true, false},
      {"ASCII", "dir/file.txt", true, false},
      {"two bytes", "caf\xc3\xa9", true, true},
      {"three bytes", "\xe2\x82\xac", true, true},
      {"four bytes", "\xf0\x9f\x98\x80", true, true},
      {"U+10FFFF", "\xf4\x8f\xbf\xbf", true, true},
      {"NUL inside", std::string("a\0\xc3\xa9", 4), true, true},
      {"CP437 e-acute", "caf\x82", false, false},
      {"overlong 2", "\xc0\x80", false, false},
      {"overlong 3", "\xe0\x80\xaf", false, false},
      {"overlong 4", "\xf0\x80\x80\xaf", false, false},
      {"surrogate", "\xed\xa0\x80", false, false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false, false},
      {"F5 lead", "\xf5\x80\x80\x80", false, false},
      {"cut short", "ok\xe2\x82", false, false},
      {"lone continuation", "\x80", false, false},
      {"bad continuation", "\xe2\x28\xa1", false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(IsValidUtf8(C.Bytes), C.Valid);
    EXPECT_EQ(LooksLikeUtf8(C.Bytes), C.Looks);
  }
}

// S is E2 82, then "x", then C3 A9. The first two bytes start a three-byte sequence that "x"
// interrupts, and the decoder must then resync on the following byte.
TEST(CodePage, DecodeStepsOverABadByteAlone) {
  std::string S = "\xe2\x82x\xc3\xa9";
  size_t Pos = 0;
  char32_t C;
  // On failure the decoder advances Pos by exactly one byte and returns the raw byte value in C.
  EXPECT_FALSE(DecodeUtf8Char(S, Pos, C));
  EXPECT_EQ(Pos, 1u);
  EXPECT_EQ(C, 0xE2u);
  // At Pos 1 the byte 0x82 is a lone continuation, so this call also fails and moves Pos to 2.
  EXPECT_FALSE(DecodeUtf8Char(S, Pos, C));
  EXPECT_TRUE(DecodeUtf8Char(S, Pos, C));
  EXPECT_EQ(C, U'x');
  // The valid two-byte sequence decodes to U+00E9 and leaves Pos at the end of S.
  EXPECT_TRUE(DecodeUtf8Char(S, Pos, C));
  EXPECT_EQ(C, 0xE9u);
  EXPECT_EQ(Pos, S.size());
  std::string Out;
  // The four code points need one, two, three and four bytes, so every encoder length is
  // exercised.
  for (char32_t Cp : {U'a', U'\u00e9', U'\u2554', U'\U0001F600'}) AppendUtf8(Out, Cp);
  EXPECT_EQ(Out, "a\u00e9\u2554\U0001F600");
}

// Lowercase "cp932" must also be recognised. A CP932 trail byte equal to a backslash must stay
// inside its character, and a truncated or unmapped byte becomes "?".
TEST(CodePage, NamedCodePagesThroughTheConverter) {
  struct {
    const char* CodePage;
    std::string Bytes;
    std::string Want;
  } const Cases[] = {
      {"CP866", "\x8F\x90\x88\x82\x85\x92", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2"},  // ПРИВЕТ
      {"CP866", "\xAF\xE0\xA8\xA2\xA5\xE2.txt", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"},
      {"CP932", "\x8A\xBF\x8E\x9A.txt", "\xE6\xBC\xA2\xE5\xAD\x97.txt"},  // 漢字
      {"cp932", "\x95\\", "\xE8\xA1\xA8"},                                // 表: a trail byte equal to "\\"
      {"CP437",
       "\x81"
       "ber",
       "\xC3\xBC"
       "ber"},
      {"CP932", "a\x81", "a?"},  // a lead byte cut off at the end
      {"CP932", "\xA0x", "?x"},  // a byte CP932 leaves unmapped
      {"CP866", "", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.CodePage) + " " + C.Want);
    // Every name in the table must be known, including CP437 and the lowercase spelling.
    EXPECT_TRUE(IsKnownCodePage(C.CodePage));
    EXPECT_EQ(CodePageToUtf8(C.Bytes, C.CodePage), C.Want);
  }
  EXPECT_FALSE(IsKnownCodePage("CP99999"));
  EXPECT_FALSE(IsKnownCodePage(""));
  // An unknown code page returns the input bytes unchanged instead of failing or emptying them.
  EXPECT_EQ(CodePageToUtf8("\x8F", "CP99999"), "\x8F");
}
