#include "ZEQTextBoundaries.h"

#include <QByteArray>
#include <QString>
#include <QTextBoundaryFinder>

namespace ZEQTextBoundaries {

namespace {

// Whether the byte starts a code point (is no continuation byte).
bool startsCodePoint(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The code points a boundary depends on after it: one decides it, the rest is margin.
constexpr int kCodePointsAfter = 4;

} // namespace

std::size_t graphemeBoundaryAtOrBefore(const std::string& utf8, std::size_t byteOffset)
{
    if (byteOffset >= utf8.size())
        return utf8.size();
    if (byteOffset == 0)
        return 0;
    // Only the text up to a few code points past the offset is read: what comes before a boundary
    // and the code point after it decide it, and a text may be far longer than the cut.
    std::size_t end = byteOffset;
    for (int after = 0; after < kCodePointsAfter && end < utf8.size(); ++after) {
        ++end;
        while (end < utf8.size() && !startsCodePoint(utf8[end]))
            ++end;
    }
    const QByteArray bytes(utf8.data(), static_cast<qsizetype>(end));
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return byteOffset;
    const qsizetype position = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(byteOffset)).size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    if (finder.isAtBoundary())
        return byteOffset;
    const qsizetype boundary = finder.toPreviousBoundary();
    if (boundary <= 0)
        return 0;
    return static_cast<std::size_t>(text.left(boundary).toUtf8().size());
}

} // namespace ZEQTextBoundaries
