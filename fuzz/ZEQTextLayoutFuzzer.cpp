// Lays out arbitrary text as the screens do: decks bring titles, descriptions and terms in any
// script, of any length. The first bytes choose the width, the wrapping, the alignment and how
// many times the rest is repeated into one long paragraph; the rest is the text (UTF-8, any bytes).
// Every input must be laid out, asked about and drawn in time linear in its length: the runner
// gives each input a time limit.

#include "UIFont.h"
#include "UILabel.h"
#include "private/UIRendering.h"
#include "private/UITextLayout.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends from inside libFuzzer, after Qt's own statics are gone.
    static int arguments = 1;
    new QGuiApplication(arguments, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 3)
        return 0;
    const double width = 1 + bytes[0] * 2; // 1 to 511 points
    const bool wrap = (bytes[1] & 1) == 0;
    const auto alignment = static_cast<ui::TextAlignment>((bytes[1] >> 1) % 3);
    // Up to 256 copies: inputs of a few hundred bytes make paragraphs of tens of thousands.
    const int copies = 1 + bytes[2];
    const std::string piece(reinterpret_cast<const char*>(bytes + 3), size - 3);
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(copies));
    for (int i = 0; i < copies && text.size() < 400'000; ++i)
        text += piece;

    const ui::Font font = ui::Font::systemFont(9 + bytes[0] % 20);
    const ui::detail::TextLines lines(text, font, width, wrap, alignment);
    const std::size_t length = ui::detail::positionOfUtf16Index(QString::fromStdString(text), static_cast<int>(text.size()));
    for (std::size_t position : {std::size_t(0), length / 3, length / 2, length})
        (void)lines.caretRect(position);
    for (double y : {0.0, lines.height() / 2, lines.height() + 5})
        (void)lines.positionAt({width / 2, y});
    (void)lines.positionOnAdjacentLine(length / 2, +1, width / 3);
    (void)lines.positionOnAdjacentLine(length / 2, -1, width / 3);
    (void)lines.lineRange(length / 2);
    (void)lines.selectionRects({length / 4, length / 2});
    (void)font.sizeOfText(text, width, 0);

    // Drawn by a label as a term (one line, shrunk to fit) and as a description (every line).
    auto owner = std::make_shared<ui::Label>(ui::Rect{0, 0, width, 60});
    ui::Label& label = *owner;
    label.setText(text);
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(0.4);
    (void)ui::detail::renderLayerImage(label.layer(), false, 1);
    label.setAdjustsFontSizeToFitWidth(false);
    label.setNumberOfLines(bytes[1] >> 4);
    label.setLineBreakMode((bytes[1] & 8) ? ui::LineBreakMode::CharWrap : ui::LineBreakMode::TruncateTail);
    (void)ui::detail::renderLayerImage(label.layer(), false, 1);
    return 0;
}
