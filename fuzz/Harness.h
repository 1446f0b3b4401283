#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the fuzz targets do with one input, shared with the regression test
// that replays the committed inputs in the ordinary build. Each returns an
// empty text, or what went wrong (a broken promise, not a failed archive:
// failing to open or to extract is an allowed outcome).

// Opens the bytes as an archive (damaged archives rebuilt, deep salvage on),
// walks the directory and searches it, and reads every entry into a stream
// that discards it.
std::string FuzzOpenAndSearch(const uint8_t* Data, size_t Size);

// Opens the bytes and extracts every entry into a fresh folder, then checks
// that nothing appeared beside that folder, that the archive is unchanged,
// and that every file and folder below it is named by an entry.
std::string FuzzExtract(const uint8_t* Data, size_t Size);
