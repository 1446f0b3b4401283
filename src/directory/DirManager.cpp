/*
 * Manages the directory of one open archive: building the manager, resetting it, locating and
 * checking the end record, copying a self-extractor stub into a new archive, and finding the next
 * local header after an offset. FindEndRecord reads the file's tail once and scans it backwards in
 * memory. NextLocalHeaderAfter keeps a sorted copy of every item's offset and rebuilds it only
 * when the item count changes.
 */
#include "directory/DirManager.h"

#include <algorithm>
#include <vector>

#include "archiver/CVExcept.h"
#include "archiver/Corvane.h"
#include "directory/SignatureScan.h"
#include "platform/ByteOrder.h"
#include "platform/Env.h"

namespace {

// The end record is 22 bytes and its comment at most 65535: an end record
// whose comment reaches the end of the file starts within the last 65557
// bytes; the window keeps a little more.
constexpr int64_t EndRecordWindow = 65600;

}  // namespace

TCVDirManager::TCVDirManager(TStream* Stream, TCVBaseArchiver& Archiver, bool IsNewArchive)
    : Stream(Stream),
      IsNewArchive(IsNewArchive),
      ExternalStream(Stream != Archiver.FArchiveStream.get()),
      FArchiver(Archiver) {
  ResetDirectory();
  // A new archive starts on the first volume, and its stub has to be in place before any entry
  // data is written behind it.
  if (IsNewArchive) {
    FArchiver.FCurrentVolume.SetFirst(true);
    if (!FArchiver.SFXStub().empty()) WriteSFXStub();
  }
}

TCVDirManager::TCVDirManager(TCVBaseArchiver& Archiver)
    : TCVDirManager(Archiver.FArchiveStream.get(), Archiver, false) {}

TCVDirManager::~TCVDirManager() = default;

void TCVDirManager::ResetDirectory() {
  DirItems.SetCount(0);
  EndRecord = TEndRecord();
  EndRecord.Signature = TEndRecord::SignatureValue;
}

bool TCVDirManager::FindEndRecord(TEndRecord& Record, int64_t& Position, uint32_t Signature) {
  Position = -1;
  ArchiveComment.clear();
  Record = TEndRecord();

  const int64_t FileSize = Stream->Size();
  // For a 100000-byte file the window starts at 34400. A file shorter than the window is read
  // whole from offset 0.
  const int64_t WindowStart = FileSize - std::min(FileSize, EndRecordWindow);
  std::vector<uint8_t> Window(static_cast<size_t>(FileSize - WindowStart));
  Stream->SetPosition(WindowStart);
  Stream->ReadBuffer(Window.data(), static_cast<int64_t>(Window.size()));

  uint8_t Pattern[4];
  PutLE32(Pattern, Signature);
  // Nearest the end first. The window ends at the end of the file, so every
  // candidate is checked in memory against the bytes that follow it.
  for (size_t I = Window.size(); I-- > 3;) {
    if (Window[I] != Pattern[3] || Window[I - 1] != Pattern[2] || Window[I - 2] != Pattern[1] ||
        Window[I - 3] != Pattern[0])
      continue;
    const size_t Candidate = I - 3;
    const size_t After = Window.size() - Candidate;
    if (After < TEndRecord::Size) continue;
    // Every candidate examined lands in Record, as the opening code expects
    // of a failed search.
    Record.Decode(Window.data() + Candidate);
    // The candidate's comment must end exactly at the end of the file. For a record at window
    // offset 978 in a 1000-byte window, After is 22, so the comment length must be 0.
    if (Record.CommentLength != After - TEndRecord::Size) continue;
    Position = WindowStart + static_cast<int64_t>(Candidate);
    const char* Comment = reinterpret_cast<const char*>(Window.data() + Candidate + TEndRecord::Size);
    ArchiveComment = DecodeArchiveComment(std::string(Comment, Record.CommentLength));
    return true;
  }
  return false;
}

bool TCVDirManager::CheckEndRecord(TEndRecord& Record, int64_t Offset) {
  const int64_t FileSize = Stream->Size();
  if (Offset < 0 || FileSize - Offset < static_cast<int64_t>(TEndRecord::Size)) return false;
  uint8_t Bytes[TEndRecord::Size];
  if (ReadStreamAt(*Stream, Offset, Bytes, TEndRecord::Size) != static_cast<int64_t>(TEndRecord::Size))
    return false;
  Record.Decode(Bytes);
  return Record.CommentLength == FileSize - Offset - static_cast<int64_t>(TEndRecord::Size);
}

bool TCVDirManager::IsValidArchive() {
  int64_t Position = -1;
  const bool Found = FindEndRecord(EndRecord, Position, TEndRecord::SignatureValue);
  // EndRecord is filled by the search either way. OpenDamaged lets a file with no end record pass
  // as an archive.
  return FArchiver.OpenDamaged() || Found;
}

void TCVDirManager::WriteSFXStub() {
  std::unique_ptr<TFileStream> Stub =
      FileSystem().OpenFile(FArchiver.SFXStub(), fmOpenRead | fmShareDenyNone);
  const int64_t StubSize = Stub->Size();
  if (FArchiver.SpanningMode() != smNone) {
    TCVVolumeNumberInfo First;
    First.SetFirst(true);
    const int64_t Limit = FArchiver.SpanningOptions().VolumeSizeFor(First);
    if (Limit != -1 && Limit < StubSize) throw ECVException(47, &FArchiver);
  }
  // The stream is emptied first, so the stub always begins at offset 0 and DataStart equals its
  // length.
  Stream->SetSize(0);
  if (StubSize > 0) Stream->CopyFrom(*Stub, 0);
  DataStart = StubSize;
}

int64_t TCVDirManager::NextLocalHeaderAfter(int64_t Offset) {
  // The cache is keyed on the item count alone. -1 forces a build on the first call.
  if (FSortedForCount != DirItems.Count()) {
    FSortedOffsets.clear();
    FSortedOffsets.reserve(static_cast<size_t>(DirItems.Count()));
    for (int32_t I = 0; I < DirItems.Count(); ++I)
      FSortedOffsets.push_back(DirItems.ItemPtr(I).EffectiveLocalHeaderOffset());
    std::sort(FSortedOffsets.begin(), FSortedOffsets.end());
    FSortedForCount = DirItems.Count();
  }
  // upper_bound returns the first offset strictly greater than Offset. With offsets {0, 100, 250},
  // an Offset of 100 gives 250, and an Offset of 250 gives -1.
  const auto Next = std::upper_bound(FSortedOffsets.begin(), FSortedOffsets.end(), Offset);
  return Next == FSortedOffsets.end() ? -1 : *Next;
}
