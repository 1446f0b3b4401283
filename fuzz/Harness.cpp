/*
 * Writes each fuzz input to one archive file in a per-process work folder and opens it through a
 * component subclass, with damaged-archive rebuilding and deep salvage on. FuzzOpenAndSearch
 * walks, searches and test-reads the entries. FuzzExtract first collects every name the entries
 * may produce once ConfineEntryName has confined them, then extracts and compares what is on disk
 * against those names. Both functions call Configure before Open, and each call rewrites the same
 * archive path.
 */
#include "fuzz/Harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <vector>

#include "archiver/Corvane.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "selection/ArchiveItem.h"
#include "selection/OutputName.h"

namespace fs = std::filesystem;

namespace {

// Every DOS attribute bit, folders included.
constexpr int32_t AllEntries = 0x28BF;

// The using-declaration makes the protected processing loop public, so the harness can run poTest,
// which reads entries without writing files.
class TFuzzArchiver : public TCorvane {
 public:
  using TCVBaseArchiver::ProcessSelectedItems;
};

// One folder per process below the temporary folder, removed at exit.
const fs::path& WorkFolder() {
  // Built once, on the first call. mkdtemp replaces the XXXXXX in place, so Pattern then names the
  // created folder. Nothing can run without that folder, so failure aborts.
  static const fs::path Folder = [] {
    std::string Pattern = (fs::temp_directory_path() / "salvor-fuzz-XXXXXX").string();
    if (mkdtemp(Pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code Ignored;
      fs::remove_all(WorkFolder(), Ignored);
    });
    return fs::path(Pattern);
  }();
  return Folder;
}

// Truncates and rewrites the same a.zip on every call; FuzzExtract later compares its bytes with
// Data.
std::string WriteArchive(const uint8_t* Data, size_t Size) {
  const fs::path Name = WorkFolder() / "a.zip";
  std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  Out.close();
  return Name.string();
}

// Returns every byte of the file as it now is; a file that cannot be opened yields an empty
// string.
std::string ReadAll(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// OpenDamaged lets a directory that is not valid be rebuilt instead of failing with code 48, and
// DeepSalvage takes the salvage paths. Recurse lets "*.*" find entries in every folder.
void Configure(TFuzzArchiver& Z, const std::string& Archive) {
  Z.SetFileName(Archive);
  Z.SetOpenDamaged(true);
  Z.SetDeepSalvage(true);
  Z.Options().OEMFileNames = true;
  Z.Options().Recurse = true;
  // A password is asked for once and the entry skipped: no loop.
  Z.SetOnPassword([](TCVBaseArchiver&, const std::string&, std::string&, bool& Skip) { Skip = true; });
}

// Opened as salvor-cli opens: read-only, never created.
bool Open(TFuzzArchiver& Z) {
  // Any Exception from opening counts as an allowed outcome. The mode is read-only, so the archive
  // file is not created or written.
  try {
    Z.OpenArchiveMode(fmOpenRead | fmShareDenyNone);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// F is reused across FindNext. AllEntries admits hidden, system, volume and folder entries, and
// each name is StoredPath followed by FileName.
std::vector<std::string> EntryNames(TFuzzArchiver& Z, const std::string& Mask) {
  std::vector<std::string> Names;
  TCVArchiveItem F;
  for (bool Found = Z.FindFirst(Mask, F, AllEntries, std::string()); Found; Found = Z.FindNext(F))
    Names.push_back(F.StoredPath + F.FileName);
  return Names;
}

}  // namespace

std::string FuzzOpenAndSearch(const uint8_t* Data, size_t Size) {
  const std::string Archive = WriteArchive(Data, Size);
  TFuzzArchiver Z;
  Configure(Z, Archive);
  if (!Open(Z)) return {};
  const int32_t Count = Z.FileCount();
  const std::vector<std::string> All = EntryNames(Z, "*.*");
  // Count leaves out folders while All includes them, so All may be larger. With Count 3 and five
  // names, the check passes; a negative Count fails.
  if (Count < 0 || All.size() > static_cast<size_t>(Count) + 1000000) return "entry count out of range";
  // The results are discarded; these calls only exercise matching with an extension mask and with
  // folder wildcards.
  EntryNames(Z, "*.txt");
  EntryNames(Z, "d*/?*");
  // Read into a discarding stream: the reader, without the disk.
  Z.SelectItems("*.*", AllEntries, std::string());
  Z.ProcessSelectedItems(poTest);
  Z.CloseArchive();
  return {};
}

std::string FuzzExtract(const uint8_t* Data, size_t Size) {
  const std::string Archive = WriteArchive(Data, Size);
  // The work folder lasts for the whole process, so output left by an earlier input is removed
  // first.
  const fs::path Out = WorkFolder() / "out";
  std::error_code Ignored;
  fs::remove_all(Out, Ignored);
  fs::create_directory(Out);

  std::set<std::string> Files;
  std::set<std::string> Folders;
  {
    // The scope ends Z's lifetime before the disk is checked.
    TFuzzArchiver Z;
    Configure(Z, Archive);
    Z.SetBaseDir(Out.string());
    if (Open(Z)) {
      // Every name the run may write: each entry's name confined, and the
      // folders on its way.
      for (std::string Name : EntryNames(Z, "*.*")) {
        // For example, "a/b/c.txt" adds that file and the folders "a" and "a/b". A folder entry
        // "d/" loses its slash and is added as "d". An empty confined name produces no output, so
        // it is skipped.
        Name = ConfineEntryName(Name);
        if (Name.empty()) continue;
        if (Name.back() == '/') Name.pop_back();
        Files.insert(Name);
        for (size_t Slash = Name.find('/'); Slash != std::string::npos; Slash = Name.find('/', Slash + 1))
          Folders.insert(Name.substr(0, Slash));
      }
      Z.ExtractFiles("*.*", AllEntries, std::string());
      Z.CloseArchive();
    }
  }

  std::string Problem;
  // An unchanged byte-for-byte copy shows that opening and extracting never wrote to the archive.
  if (ReadAll(Archive) != std::string(reinterpret_cast<const char*>(Data), Size))
    Problem = "the archive was changed";
  // Anything in the work folder besides out and a.zip was written outside the output folder.
  for (const fs::directory_entry& E : fs::directory_iterator(WorkFolder()))
    if (E.path() != Out && E.path() != fs::path(Archive))
      Problem = "written beside the output folder: " + E.path().string();
  // Errors are reported through Ignored instead of being thrown, and the loop stops at the first
  // problem.
  for (auto It = fs::recursive_directory_iterator(Out, Ignored);
       Problem.empty() && It != fs::recursive_directory_iterator(); It.increment(Ignored)) {
    const std::string Rel = fs::relative(It->path(), Out).string();
    // Checked first because is_directory follows a link to its target.
    if (It->is_symlink(Ignored)) {
      Problem = "a symbolic link was made: " + Rel;
    } else if (It->is_directory(Ignored)) {
      // A folder entry such as "d/" is recorded in Files, so folders are accepted from either set.
      if (!Folders.count(Rel) && !Files.count(Rel)) Problem = "a folder no entry names: " + Rel;
    } else if (!Files.count(Rel)) {
      Problem = "a file no entry names: " + Rel;
    }
  }
  fs::remove_all(Out, Ignored);
  return Problem;
}
