#pragma once

#include <cstddef>
#include <string>

// Where a text may be cut without splitting what a reader sees as one character: a letter and its
// accents, an emoji joined of several, a flag's pair of letters (Unicode's grapheme clusters).
namespace ZEQTextBoundaries {

// The byte offset in the UTF-8 text of the last boundary between such characters at or before
// `byteOffset`, which lies between two code points; the text's length for an offset past its end.
// Text that is not UTF-8 is cut where asked.
std::size_t graphemeBoundaryAtOrBefore(const std::string& utf8, std::size_t byteOffset);

} // namespace ZEQTextBoundaries
