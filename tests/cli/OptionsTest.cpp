/*
 * Checks how the command-line parser fills a TCliOptions and what TParseResult it returns. Each
 * test passes an argument list through the Parse helper, which prepends a program name as argv[0].
 * On success the test inspects the options; otherwise it checks the exit status and message text.
 * Parsing stops for usage errors (ExitFatal with Err set) and for help or version requests
 * (ExitIntact with Out set).
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Options.h"

namespace {

// Args is taken by value so the program name can be inserted without touching the caller's list.
// Argv points into these strings, so it is valid only while Args lives, which covers the
// ParseCommandLine call.
TParseResult Parse(std::vector<std::string> Args, TCliOptions& Options) {
  Args.insert(Args.begin(), "salvor-cli");
  std::vector<const char*> Argv;
  for (const std::string& A : Args) Argv.push_back(A.c_str());
  return ParseCommandLine(static_cast<int>(Argv.size()), Argv.data(), Options);
}

TEST(ParseCommandLine, DefaultsAreTheWindowsSettings) {
  TCliOptions O;
  ASSERT_TRUE(Parse({"a.zip"}, O).Proceed);
  EXPECT_EQ(O.Archive, "a.zip");
  // With no masks given, EffectiveMasks falls back to the single mask "*.*".
  EXPECT_EQ(O.EffectiveMasks(), std::vector<std::string>{"*.*"});
  EXPECT_EQ(O.Output, "");
  EXPECT_FALSE(O.HasPassword);
  EXPECT_EQ(O.Overwrite, omAlways);
  EXPECT_EQ(O.Mode, cmExtract);
  EXPECT_FALSE(O.DiscardDamaged);
  EXPECT_FALSE(O.NoRebuild);
  EXPECT_FALSE(O.Quiet);
  EXPECT_FALSE(O.Json);
}

TEST(ParseCommandLine, ReadsEveryOption) {
  TCliOptions O;
  // The empty string after "-p" checks that an option's value is consumed even when empty. The two
  // arguments after the archive become masks, in order.
  ASSERT_TRUE(Parse({"-o", "out", "-p", "", "--overwrite", "newer", "-t", "--discard-damaged", "--no-rebuild",
                     "-q", "--json", "a.zip", "*.txt", "docs/*"},
                    O)
                  .Proceed);
  EXPECT_EQ(O.Output, "out");
  EXPECT_TRUE(O.HasPassword) << "an empty password is still a password";
  EXPECT_EQ(O.Password, "");
  EXPECT_EQ(O.Overwrite, omIfNewer);
  EXPECT_EQ(O.Mode, cmTest);
  EXPECT_TRUE(O.DiscardDamaged);
  EXPECT_TRUE(O.NoRebuild);
  EXPECT_TRUE(O.Quiet);
  EXPECT_TRUE(O.Json);
  EXPECT_EQ(O.EffectiveMasks(), (std::vector<std::string>{"*.txt", "docs/*"}));
}

TEST(ParseCommandLine, OverwriteModes) {
  // The last case, "NEVER", checks that the mode word is matched without regard to case.
  const std::pair<const char*, TCVOverwriteMode> Cases[] = {{"always", omAlways}, {"never", omNever},
                                                            {"newer", omIfNewer}, {"older", omIfOlder},
                                                            {"ask", omPrompt},    {"NEVER", omNever}};
  for (const auto& [Word, Mode] : Cases) {
    SCOPED_TRACE(Word);
    TCliOptions O;
    ASSERT_TRUE(Parse({"--overwrite", Word, "a.zip"}, O).Proceed);
    EXPECT_EQ(O.Overwrite, Mode);
  }
}

TEST(ParseCommandLine, UsageErrorsExitWithTwo) {
  // Each case must stop parsing with ExitFatal and a nonempty message. The empty list leaves only
  // the program name.
  const std::vector<std::string> Cases[] = {
      {},                                     // no archive
      {"--overwrite", "sometimes", "a.zip"},  // unknown mode
      {"-l", "-t", "a.zip"},                  // list and test together
      {"--frobnicate", "a.zip"},              // unknown option
      {"-o"},                                 // option without its value
  };
  for (const std::vector<std::string>& Args : Cases) {
    TCliOptions O;
    const TParseResult R = Parse(Args, O);
    SCOPED_TRACE(R.Err);
    EXPECT_FALSE(R.Proceed);
    EXPECT_EQ(R.ExitStatus, ExitFatal);
    EXPECT_FALSE(R.Err.empty());
  }
}

TEST(ParseCommandLine, NameEncodingTakesOnlyKnownCodePages) {
  TCliOptions O;
  ASSERT_TRUE(Parse({"--name-encoding", "CP866", "a.zip"}, O).Proceed);
  EXPECT_EQ(O.NameEncoding, "CP866");
  TCliOptions Bad;
  // CP99999 is rejected, and the message quotes the rejected name.
  const TParseResult R = Parse({"--name-encoding", "CP99999", "a.zip"}, Bad);
  EXPECT_FALSE(R.Proceed);
  EXPECT_EQ(R.ExitStatus, ExitFatal);
  EXPECT_NE(R.Err.find("unknown code page \"CP99999\""), std::string::npos) << R.Err;
}

TEST(ParseCommandLine, HelpAndVersionExitWithZero) {
  TCliOptions O;
  // Only these markers are checked in Out, so other help wording may change without failing the
  // test.
  const TParseResult Help = Parse({"--help"}, O);
  EXPECT_FALSE(Help.Proceed);
  EXPECT_EQ(Help.ExitStatus, ExitIntact);
  EXPECT_NE(Help.Out.find("ARCHIVE"), std::string::npos);
  EXPECT_NE(Help.Out.find("Examples:"), std::string::npos);
  EXPECT_NE(Help.Out.find("Exit status"), std::string::npos);

  const TParseResult Version = Parse({"--version"}, O);
  EXPECT_FALSE(Version.Proceed);
  EXPECT_EQ(Version.ExitStatus, ExitIntact);
  // rfind from position 0 can only match at the start, so this checks that the version text begins
  // with the program name and a space.
  EXPECT_EQ(Version.Out.rfind("salvor-cli ", 0), 0u) << Version.Out;
}

}  // namespace
