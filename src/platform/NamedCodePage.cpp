// Named code pages through iconv; the OEM and ANSI tables stay in
// CodePage.cpp because they must work without any converter installed.

#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/CodePage.h"

namespace {

// An iconv descriptor released on every way out.
class TIconv {
 public:
  explicit TIconv(const std::string& From) : FHandle(iconv_open("UTF-8", From.c_str())) {}
  ~TIconv() {
    if (Ready()) iconv_close(FHandle);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Ready() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return FHandle; }

 private:
  iconv_t FHandle;
};

std::string& NameCodePageSetting() {
  static std::string Setting;
  return Setting;
}

}  // namespace

bool IsKnownCodePage(const std::string& CodePage) { return !CodePage.empty() && TIconv(CodePage).Ready(); }

std::string CodePageToUtf8(const std::string& Bytes, const std::string& CodePage) {
  TIconv Converter(CodePage);
  if (!Converter.Ready()) return Bytes;
  std::string Out;
  // No single byte becomes more than 4 UTF-8 bytes in the code pages names use.
  char Buffer[256];
  char* In = const_cast<char*>(Bytes.data());
  size_t InLeft = Bytes.size();
  while (InLeft > 0) {
    char* OutPtr = Buffer;
    size_t OutLeft = sizeof Buffer;
    const size_t Result = iconv(Converter.Handle(), &In, &InLeft, &OutPtr, &OutLeft);
    Out.append(Buffer, static_cast<size_t>(OutPtr - Buffer));
    if (Result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL: an unmapped or cut-off sequence. One byte becomes
    // "?" and the conversion starts afresh after it.
    Out.push_back('?');
    ++In;
    --InLeft;
    iconv(Converter.Handle(), nullptr, nullptr, nullptr, nullptr);
  }
  return Out;
}

void SetNameCodePage(const std::string& CodePage) { NameCodePageSetting() = CodePage; }

const std::string& NameCodePage() { return NameCodePageSetting(); }
