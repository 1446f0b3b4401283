/*
 * Composes the text of ECVException. The table message is chosen by ErrorCodeFor(NativeError),
 * optionally formatted with arguments, prefixed with the component's name when it has one, and
 * followed by the native code padded with zeros. Every constructor stores both codes, so an
 * exception made by WithText still carries ErrorCode.
 */
#include "archiver/CVExcept.h"

#include <utility>

#include "archiver/CVConst.h"

namespace {

// Codes 57 to 60 map to ErrorCode -1, which names no message: they read as
// "Unknown error" rather than indexing the table with -1.
const char* MessageText(int32_t ErrorCode) {
  // Any code at or past ErrorMessageCount also falls back to entry 0.
  if (ErrorCode < 0 || ErrorCode >= ErrorMessageCount) return ErrorMessages[0];
  return ErrorMessages[ErrorCode];
}

std::string ComposeText(int32_t NativeError, std::string Text, const TComponent* Archiver) {
  if (Archiver != nullptr && !Archiver->Name().empty()) Text = Format("%s: %s", Archiver->Name(), Text);
  // "%5d" pads to five characters, and blanks then become zeros: 42 gives "   42" and then
  // "00042".
  std::string Number = Format("%5d", NativeError);
  for (char& C : Number)
    if (C == ' ') C = '0';
  return Text + " - Native error: " + Number;
}

}  // namespace

// Args are applied to the table text alone, before the name and the number are added.
std::string ECVException::Compose(int32_t NativeError, const TFormatArgs* Args, const TComponent* Archiver) {
  std::string Text = MessageText(ErrorCodeFor(NativeError));
  if (Args != nullptr) Text = FormatArgs(Text, *Args);
  return ComposeText(NativeError, std::move(Text), Archiver);
}

// The tag type selects the private constructor, which takes an already-composed message and skips
// the table.
ECVException ECVException::WithText(int32_t NativeError, const std::string& Text,
                                    const TComponent* Archiver) {
  return ECVException(TComposed(), NativeError, ComposeText(NativeError, Text, Archiver));
}

ECVException::ECVException(TComposed, int32_t NativeError, const std::string& Message)
    : Exception(Message), ErrorCode(ErrorCodeFor(NativeError)), NativeError(NativeError) {}

ECVException::ECVException(int32_t NativeError, const TComponent* Archiver)
    : Exception(Compose(NativeError, nullptr, Archiver)),
      ErrorCode(ErrorCodeFor(NativeError)),
      NativeError(NativeError) {}

ECVException::ECVException(int32_t NativeError, const TFormatArgs& Args, const TComponent* Archiver)
    : Exception(Compose(NativeError, &Args, Archiver)),
      ErrorCode(ErrorCodeFor(NativeError)),
      NativeError(NativeError) {}
