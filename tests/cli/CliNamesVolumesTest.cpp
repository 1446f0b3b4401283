// salvor-cli's deep salvage as a script sees it: names in a code page the
// user names, and a split set with a missing volume named once.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CliFixtures.h"
#include "CliProcess.h"

namespace {

size_t Count(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  // Searching resumes one byte past each match, so overlapping occurrences are counted too. The
  // tests use this to require a message exactly once.
  for (size_t P = Text.find(Part); P != std::string::npos; P = Text.find(Part, P + 1)) ++N;
  return N;
}

TEST(CliNamesVolumes, NameEncodingDecidesTheNamesWritten) {
  TTempFolder Temp;
  ZipBuilder B;
  B.Add("\x8F\x90\x88.txt", "cyrillic").Stored();  // CP866 "ПРИ.txt"
  B.Add("plain.txt", "ascii").Stored();
  B.WriteTo(Temp / "cp866.zip");
  struct {
    std::vector<std::string> Options;
    std::string Name;
  } const Cases[] = {
      {{"--name-encoding", "CP866"}, "\xD0\x9F\xD0\xA0\xD0\x98.txt"},
      {{}, "\xC3\x85\xC3\x89\xC3\xAA.txt"},  // the OEM code page, CP437
  };
  // Each case extracts the same archive, once with an explicit code page and once with none, and
  // checks the names written to disk.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The folder name depends on the option count (out2, out0), so the two cases never share an
    // output folder.
    const std::string Out = Temp / ("out" + std::to_string(C.Options.size()));
    std::vector<std::string> Args = C.Options;
    Args.insert(Args.end(), {"-o", Out, Temp / "cp866.zip"});
    const TCliResult R = RunCli(Args, Temp.Path());
    EXPECT_EQ(R.ExitStatus, 0) << R.Out << R.Err;
    // ListTree returns sorted paths. plain.txt comes first because its leading byte is below the
    // non-ASCII lead byte of the decoded name.
    EXPECT_EQ(ListTree(Out), (std::vector<std::string>{"plain.txt", C.Name})) << "sorted by bytes";
  }
  // An unknown code page must give exit status 2 and name the page in quotes on stderr.
  const TCliResult Bad = RunCli({"--name-encoding", "no-such-page", Temp / "cp866.zip"}, Temp.Path());
  EXPECT_EQ(Bad.ExitStatus, 2);
  EXPECT_NE(Bad.Err.find("unknown code page \"no-such-page\""), std::string::npos) << Bad.Err;
}

TEST(CliNamesVolumes, MissingMiddleVolumeIsNamedOnceAndTheRestComesOut) {
  TTempFolder Temp;
  ZipBuilder B;
  // Eight stored 15000-byte entries are split at 40000 bytes. The assertion below requires at
  // least four volumes, so removing index 1 leaves volumes on both sides of the gap.
  for (int I = 0; I < 8; ++I) B.Add("f" + std::to_string(I) + ".bin", NoiseOf(15000, 70 + I)).Stored();
  B.Split(40000);
  const std::vector<std::string> Volumes = B.WriteVolumes(Temp / "set.zip", vnZ01Lower);
  ASSERT_GE(Volumes.size(), 4u);
  std::remove(Volumes[1].c_str());
  // Salvage starts from the last volume's path; the missing one must be found by name from its
  // siblings.
  const TCliResult R = RunCli({"-o", Temp / "out", Volumes.back()}, Temp.Path());
  const std::string Log = R.Out + R.Err;
  SCOPED_TRACE(Log);
  EXPECT_EQ(R.ExitStatus, 1);
  // Many entries may touch the missing volume, yet it must be reported once, under the same naming
  // scheme as the other volumes.
  EXPECT_EQ(Count(Log, "Volume 2 not available: " + Temp / "set.z02"), 1u) << "spelled as its siblings are";
  // Entries wholly on the first volume come out whole.
  const ZipLayout L = B.Layout();
  for (size_t I = 0; I < L.Entries.size(); ++I) {
    // Entries whose data ends past the first volume's size may touch the missing volume, so only
    // those lying wholly inside the first volume are compared.
    if (L.Entries[I].DataEnd > L.VolumeSizes[0]) continue;
    const std::string Name = "f" + std::to_string(I) + ".bin";
    EXPECT_EQ(TTempFolder::ReadFile(Temp / ("out/" + Name)), NoiseOf(15000, 70 + static_cast<uint32_t>(I)))
        << Name;
  }
}

TEST(CliNamesVolumes, MissingLastVolumePointsToTheVolumesThatRemain) {
  TTempFolder Temp;
  ZipBuilder B;
  for (int I = 0; I < 6; ++I) B.Add("f" + std::to_string(I) + ".bin", NoiseOf(15000, 80 + I)).Stored();
  B.Split(40000);
  const std::vector<std::string> Volumes = B.WriteVolumes(Temp / "set.zip", vnZ01Lower);
  ASSERT_GE(Volumes.size(), 3u);
  // The last volume is set.zip itself, so after removing it the archive named on the command line
  // does not exist.
  std::remove(Volumes.back().c_str());

  const TCliResult Missing = RunCli({"-o", Temp / "out", Temp / "set.zip"}, Temp.Path());
  EXPECT_EQ(Missing.ExitStatus, 2);
  EXPECT_NE(Missing.Err.find("no such file; its split set can be salvaged from the volumes that remain: "
                             "salvor-cli " +
                             Volumes[0]),
            std::string::npos)
      << Missing.Err;
  // Temp must still hold only the remaining volumes, Volumes.size() - 1 files, with no output
  // folder created.
  EXPECT_EQ(ListTree(Temp.Path()).size(), Volumes.size() - 1) << "nothing written";

  // Starting from the first volume, the CLI must name the missing set.zip once and still extract
  // what the remaining volumes hold.
  const TCliResult R = RunCli({"-o", Temp / "out", Volumes[0]}, Temp.Path());
  const std::string Log = R.Out + R.Err;
  EXPECT_EQ(R.ExitStatus, 1) << Log;
  EXPECT_EQ(Count(Log, "not available: " + Temp / "set.zip"), 1u) << Log;
  const ZipLayout L = B.Layout();
  // Present is the byte count of the remaining volumes, the total size minus the last volume.
  // Entries whose data ends at or before it lie wholly in those volumes.
  const int64_t Present = L.Size - L.VolumeSizes.back();
  for (size_t I = 0; I < L.Entries.size(); ++I) {
    if (L.Entries[I].DataEnd > Present) continue;
    const std::string Name = "f" + std::to_string(I) + ".bin";
    EXPECT_EQ(TTempFolder::ReadFile(Temp / ("out/" + Name)), NoiseOf(15000, 80 + static_cast<uint32_t>(I)))
        << Name;
  }
}

}  // namespace
