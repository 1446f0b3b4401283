// Deep salvage of split sets: when the set's directory cannot be read (its
// last volume is cut short, damaged or missing) the directory is rebuilt
// from the local headers of every volume that exists, and the volumes that
// are missing are named once. A set whose directory loads is read as usual,
// with the split naming taken from the volumes on disk.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "archiver/CVExcept.h"
#include "archiver/Corvane.h"
#include "directory/DirManager.h"
#include "directory/SignatureScan.h"
#include "itemdata/VolumeFiles.h"
#include "platform/ByteOrder.h"
#include "platform/Env.h"
#include "platform/Exceptions.h"
#include "platform/Path.h"

namespace {

// The numbered volumes of a set found on disk, under one naming.
struct TVolumeSet {
  // The last volume's name (it may be missing).
  std::string LastName;
  bool AdvancedNaming = false;
  // Numbered volumes on disk, counted from 0.
  std::set<int32_t> Numbered;
  // The volume the user named; -1 for the last one.
  int32_t Named = -1;
};

bool AllDigits(const std::string& S) {
  return !S.empty() && std::all_of(S.begin(), S.end(), [](unsigned char C) { return std::isdigit(C) != 0; });
}

// The volume number a digit string names, counted from 0; -1 when it names none.
int32_t VolumeIndex(const std::string& Digits) {
  if (!AllDigits(Digits) || Digits.size() > 6) return -1;
  return std::stoi(Digits) - 1;
}

// "name.z01" and "name_001.zip" are volumes of "name.zip"; anything else is
// taken for the last volume itself.
TVolumeSet NameVolumeSet(const std::string& FileName) {
  TVolumeSet Set;
  const std::string Path = ExtractFilePath(FileName);
  const std::string Ext = ExtractFileExt(FileName);
  const std::string FilePart = ExtractFileName(FileName);
  const std::string Stem = FilePart.substr(0, FilePart.size() - Ext.size());
  Set.LastName = FileName;
  if (Ext.size() >= 4 && (Ext[1] == 'z' || Ext[1] == 'Z') && VolumeIndex(Ext.substr(2)) >= 0) {
    Set.Named = VolumeIndex(Ext.substr(2));
    const std::string Last = FindVolumeFile(Path + Stem + ".zip");
    Set.LastName = Last.empty() ? Path + Stem + ".zip" : Last;
    return Set;
  }
  const size_t Underscore = Stem.rfind('_');
  if (Underscore != std::string::npos && Stem.size() - Underscore - 1 >= 3 &&
      VolumeIndex(Stem.substr(Underscore + 1)) >= 0) {
    Set.Named = VolumeIndex(Stem.substr(Underscore + 1));
    Set.AdvancedNaming = true;
    Set.LastName = Path + Stem.substr(0, Underscore) + Ext;
  }
  return Set;
}

// Fills Numbered with the volumes of Set's last name found in its folder,
// under the naming that finds the named volume, else the one that finds more.
void FindNumberedVolumes(TVolumeSet& Set) {
  const std::string Path = ExtractFilePath(Set.LastName);
  const std::string Ext = ExtractFileExt(Set.LastName);
  const std::string FilePart = ExtractFileName(Set.LastName);
  const std::string Stem = AsciiLowerCase(FilePart.substr(0, FilePart.size() - Ext.size()));
  const std::string LowerExt = AsciiLowerCase(Ext);
  std::set<int32_t> Upper;     // name.z01
  std::set<int32_t> Advanced;  // name_001.ext
  std::error_code Error;
  std::filesystem::directory_iterator It(
      Path.empty() ? std::filesystem::path(".") : std::filesystem::path(Path), Error);
  for (; !Error && It != std::filesystem::directory_iterator(); It.increment(Error)) {
    const std::string Entry = AsciiLowerCase(It->path().filename().string());
    if (Entry.size() <= Stem.size() || Entry.compare(0, Stem.size(), Stem) != 0) continue;
    const std::string Rest = Entry.substr(Stem.size());
    if (Rest.size() >= 4 && Rest.compare(0, 2, ".z") == 0 && VolumeIndex(Rest.substr(2)) >= 0)
      Upper.insert(VolumeIndex(Rest.substr(2)));
    else if (Rest.size() >= LowerExt.size() + 4 && Rest[0] == '_' &&
             Rest.compare(Rest.size() - LowerExt.size(), LowerExt.size(), LowerExt) == 0 &&
             VolumeIndex(Rest.substr(1, Rest.size() - 1 - LowerExt.size())) >= 0)
      Advanced.insert(VolumeIndex(Rest.substr(1, Rest.size() - 1 - LowerExt.size())));
  }
  if (Set.Named < 0) Set.AdvancedNaming = Advanced.size() > Upper.size();
  Set.Numbered = Set.AdvancedNaming ? Advanced : Upper;
}

// The first volume's name under the set's naming, as found on disk.
std::string FirstVolumeName(const TVolumeSet& Set) {
  const std::string Path = ExtractFilePath(Set.LastName);
  const std::string Ext = ExtractFileExt(Set.LastName);
  const std::string FilePart = ExtractFileName(Set.LastName);
  const std::string Stem = FilePart.substr(0, FilePart.size() - Ext.size());
  return FindVolumeFile(Set.AdvancedNaming ? Path + Stem + "_001" + Ext : Path + Stem + ".z01");
}

// APPNOTE 8.5.3-8.5.4: a split set's first volume starts with the data
// descriptor signature (or "PK00" when everything fit on one volume).
bool StartsWithSplitMarker(const std::string& FileName) {
  if (FileName.empty()) return false;
  try {
    std::unique_ptr<TStream> S = FileSystem().OpenFile(FileName, fmOpenRead | fmShareDenyNone);
    uint8_t Bytes[4];
    if (ReadStreamAt(*S, 0, Bytes, 4) != 4) return false;
    const uint32_t Marker = GetLE32(Bytes);
    return Marker == TDataDescriptor::SignatureValue || Marker == 0x30304B50;
  } catch (const Exception&) {
    return false;
  }
}

// The component spells numbered volumes name.Z01; a set on disk may spell
// them name.z01. A missing volume is named as its present siblings are.
bool SpelledInLowerCase(const std::string& Made, const std::string& OnDisk) {
  const std::string MadeExt = ExtractFileExt(Made);
  const std::string DiskExt = ExtractFileExt(OnDisk);
  return DiskExt != MadeExt && DiskExt == AsciiLowerCase(MadeExt);
}

void SpellLikeSiblings(std::vector<TCVDirManager::TMissingVolume>& Missing, int32_t LastNumber, bool Lower) {
  if (!Lower) return;
  for (TCVDirManager::TMissingVolume& M : Missing) {
    if (M.Number == LastNumber) continue;
    const std::string Ext = ExtractFileExt(M.FileName);
    M.FileName = M.FileName.substr(0, M.FileName.size() - Ext.size()) + AsciiLowerCase(Ext);
  }
}

}  // namespace

void TCVDirManager::LoadDeep() {
  MissingVolumes.clear();
  if (ExternalStream) {
    LoadDirectory();
    return;
  }
  TVolumeSet Set = NameVolumeSet(FArchiver.FFileName);
  TEndRecord Found;
  int64_t P = -1;
  const bool HasEndRecord = FindEndRecord(Found, P, TEndRecord::SignatureValue);
  // An archive on its own (even one named like a volume: IMG_001.zip) is
  // read as it is; its folder is not even looked at.
  if (HasEndRecord && (Set.Named >= 0 || (Found.DiskNumber == 0 && Found.DirDisk == 0))) {
    LoadDirectory();
    return;
  }
  FindNumberedVolumes(Set);
  // No numbered volume beside it: a single file, or a set whose volumes are
  // on other disks; the plain load decides.
  if (Set.Numbered.empty()) {
    LoadDirectory();
    return;
  }
  // Without an end record that counts volumes, only the set's own marks make
  // the neighbours its volumes: the .z01 naming, or a first volume that
  // starts with the split marker. Numbered archives of another kind stay
  // apart.
  if (!HasEndRecord && Set.AdvancedNaming && !StartsWithSplitMarker(FirstVolumeName(Set))) {
    LoadDirectory();
    return;
  }

  // The naming on disk wins over the probe's guess: a set with a missing
  // volume is split, not spanned.
  FArchiver.FSpanningMode = smSplitting;
  FArchiver.FSpanningOptions.AdvancedNaming = Set.AdvancedNaming;
  const std::string NamedFile = FArchiver.FFileName;
  FArchiver.FFileName = Set.LastName;

  if (HasEndRecord) {
    try {
      LoadDirectory();
      NoteMissingVolumes();
      return;
    } catch (const ECVException&) {
      // The directory lies (partly) on a missing or damaged volume.
    } catch (const EStreamError&) {
    }
  }
  // The last volume is the one after the highest numbered volume found,
  // unless its end record says otherwise.
  int32_t Last = *Set.Numbered.rbegin() + 1;
  if (HasEndRecord && Found.DiskNumber != 0xFFFF) Last = std::max<int32_t>(Last, Found.DiskNumber);
  try {
    RebuildVolumes(Last);
  } catch (...) {
    // A failed open leaves the name the caller gave.
    FArchiver.FFileName = NamedFile;
    throw;
  }
}

void TCVDirManager::RebuildVolumes(int32_t LastNumber) {
  ResetDirectory();
  ArchiveComment.clear();
  DataStart = 0;
  IsZip64 = false;
  FFirstHeaderFound = false;
  EndRecord.DiskNumber = static_cast<uint16_t>(std::min<int32_t>(LastNumber, 0xFFFE));
  EndRecord.DirDisk = EndRecord.DiskNumber;

  // The bytes from each volume's start to the end of the set, so that an
  // entry running on into the next volumes is not taken for a false header.
  std::vector<int64_t> Sizes(static_cast<size_t>(LastNumber) + 1, 0);
  std::vector<std::string> Names(Sizes.size());
  bool Lower = false;
  for (int32_t V = 0; V <= LastNumber; ++V) {
    std::string& Name = Names[static_cast<size_t>(V)];
    Name = FArchiver.FFileName;
    FArchiver.MakeVolumeFileName(Name, V == LastNumber ? -1 : V, false);
    const std::string OnDisk = FindVolumeFile(Name);
    std::error_code Error;
    if (OnDisk.empty()) {
      MissingVolumes.push_back({V, Name});
      continue;
    }
    if (V != LastNumber && SpelledInLowerCase(Name, OnDisk)) Lower = true;
    const auto Size = std::filesystem::file_size(OnDisk, Error);
    if (!Error) Sizes[static_cast<size_t>(V)] = static_cast<int64_t>(Size);
  }
  SpellLikeSiblings(MissingVolumes, LastNumber, Lower);

  // The file the probe left open may be any volume; each is opened afresh.
  Stream = nullptr;
  FArchiver.FArchiveStream.reset();
  FArchiver.FCurrentVolume.Reset();

  // The last item rebuilt so far when its sizes follow its data and its
  // descriptor was not on its own volume: its data may run on into the next.
  int32_t Open = -1;
  for (int32_t V = 0; V <= LastNumber; ++V) {
    if (std::any_of(MissingVolumes.begin(), MissingVolumes.end(),
                    [V](const TMissingVolume& M) { return M.Number == V; })) {
      Open = -1;
      continue;
    }
    TCVVolumeNumberInfo Volume;
    Volume.LastNumber = LastNumber;
    Volume.SetNumber(V);
    if (V == LastNumber) Volume.Role = vrLast;
    try {
      SwitchVolume(Volume);
    } catch (const ECVException& E) {
      if (E.NativeError != 45) throw;
      MissingVolumes.push_back({V, Names[static_cast<size_t>(V)]});
      continue;
    }
    if (Open >= 0 && TakeCarriedDescriptor(DirItems.ItemPtr(Open), V, Sizes)) Open = -1;
    int64_t Later = 0;
    for (size_t I = static_cast<size_t>(V) + 1; I < Sizes.size(); ++I) Later += Sizes[I];
    RebuildRoom = Later;
    const int32_t Before = DirItems.Count();
    try {
      RebuildDirectory();
    } catch (const ECVException& E) {
      // A volume that holds no header (all of it one entry's data) adds none.
      if (E.NativeError != 35) throw;
    }
    RebuildRoom = 0;
    if (DirItems.Count() > Before)
      Open = DirItems.ItemPtr(DirItems.Count() - 1).SizesUnknown ? DirItems.Count() - 1 : -1;
    for (int32_t I = Before; I < DirItems.Count(); ++I) {
      TDirItem& Item = DirItems.ItemPtr(I);
      Item.DiskNumberStart64 = static_cast<uint32_t>(V);
      if (V < 0xFFFF) {
        Item.DiskNumberStart = static_cast<uint16_t>(V);
      } else {
        Item.DiskNumberStart = Zip64Marker16;
        Item.HasZip64 = true;
      }
    }
  }
  std::sort(MissingVolumes.begin(), MissingVolumes.end(),
            [](const TMissingVolume& A, const TMissingVolume& B) { return A.Number < B.Number; });
  Rebuilt = true;
  // Raised without the component, as the single-file rebuild does.
  if (DirItems.Count() == 0) throw ECVException(35, nullptr);
}

void TCVDirManager::NoteMissingVolumes() {
  const int32_t Last = IsZip64 ? static_cast<int32_t>(std::max<uint32_t>(Zip64Locator.TotalDisks, 1)) - 1
                               : static_cast<int32_t>(EndRecord.DiskNumber);
  bool Lower = false;
  for (int32_t V = 0; V < Last; ++V) {
    std::string Name = FArchiver.FFileName;
    FArchiver.MakeVolumeFileName(Name, V, false);
    const std::string OnDisk = FindVolumeFile(Name);
    if (OnDisk.empty())
      MissingVolumes.push_back({V, Name});
    else if (SpelledInLowerCase(Name, OnDisk))
      Lower = true;
  }
  SpellLikeSiblings(MissingVolumes, Last, Lower);
}

bool TCVDirManager::TakeCarriedDescriptor(TDirItem& Item, int32_t Volume, const std::vector<int64_t>& Sizes) {
  // The descriptor ends the data, so it lies before this volume's first
  // local header.
  const int64_t At = SearchSignature(0, TDataDescriptor::SignatureValue);
  const int64_t Header = FindLocalHeader(0);
  if (At < 0 || (Header >= 0 && At > Header)) return false;
  uint8_t Bytes[TDataDescriptor::Size];
  if (ReadStreamAt(*Stream, At, Bytes, sizeof Bytes) != static_cast<int64_t>(sizeof Bytes)) return false;
  TDataDescriptor Descriptor;
  Descriptor.Decode(Bytes);
  // Taken only when its compressed size is exactly the bytes from the
  // item's data to the descriptor: a signature inside the data says
  // anything else.
  const int64_t DataStart = Item.EffectiveLocalHeaderOffset() + static_cast<int64_t>(TLocalFileHeader::Size) +
                            Item.NameLength + Item.ExtraLength;
  const auto Start = static_cast<size_t>(Item.EffectiveDiskNumberStart());
  int64_t Span = Sizes[Start] - DataStart + At;
  for (size_t I = Start + 1; I < static_cast<size_t>(Volume); ++I) Span += Sizes[I];
  if (static_cast<int64_t>(Descriptor.CompressedSize) != Span) return false;
  Item.Crc32 = Descriptor.Crc32;
  Item.CompressedSize = Descriptor.CompressedSize;
  Item.UncompressedSize = Descriptor.UncompressedSize;
  Item.SizesUnknown = false;
  Item.Facts |= ifDescriptor;
  return true;
}
