#include "FloydSteinbergDither.h"

#include <algorithm>
#include <cstddef>

namespace {

int Channel(std::uint32_t pixel, int shift, std::int32_t error_sixteenths)
{
    const int value = static_cast<int>((pixel >> shift) & 0xFFU) + ((error_sixteenths + 8) >> 4);
    return std::clamp(value, 0, 255);
}

} // namespace

FloydSteinbergDither::FloydSteinbergDither(const Bitmap& bitmap, const std::vector<RgbColour>& palette)
    : bitmap_(bitmap),
      palette_(palette),
      nearest_(palette),
      row_errors_((static_cast<std::size_t>(bitmap.Width()) + 2) * 3, 0),
      below_errors_(row_errors_.size(), 0),
      indices_(static_cast<std::size_t>(bitmap.Width()))
{
}

// The errors for the row below are gathered in registers and each stored once, when its last
// share (3/16 from the pixel ahead of it) has come in.
const std::uint8_t* FloydSteinbergDither::NextRow()
{
    const std::uint32_t* pixels = bitmap_.Row(row_);
    const std::ptrdiff_t width = bitmap_.Width();
    const std::ptrdiff_t step = row_ % 2 == 0 ? 1 : -1;
    std::ptrdiff_t x = step > 0 ? 0 : width - 1;
    std::int32_t ahead[3] = {0, 0, 0};         // 7/16 shares for the next pixel of this row
    std::int32_t below_behind[3] = {0, 0, 0};  // gathered for the pixel below the previous one
    std::int32_t below_here[3] = {0, 0, 0};    // gathered for the pixel below this one
    for (std::ptrdiff_t n = 0; n < width; ++n, x += step) {
        const std::int32_t* here = row_errors_.data() + 3 * (x + 1);
        std::int32_t* behind = below_errors_.data() + 3 * (x + 1 - step);
        const int red = Channel(pixels[x], 16, here[0] + ahead[0]);
        const int green = Channel(pixels[x], 8, here[1] + ahead[1]);
        const int blue = Channel(pixels[x], 0, here[2] + ahead[2]);
        const std::uint8_t index = nearest_.Find(red, green, blue);
        indices_[static_cast<std::size_t>(x)] = index;
        const RgbColour& chosen = palette_[index];
        const std::int32_t errors[3] = {red - chosen.red, green - chosen.green, blue - chosen.blue};
        for (int c = 0; c < 3; ++c) {
            ahead[c] = 7 * errors[c];
            behind[c] = below_behind[c] + 3 * errors[c];
            below_behind[c] = below_here[c] + 5 * errors[c];
            below_here[c] = errors[c];
        }
    }
    std::int32_t* last = below_errors_.data() + 3 * (x + 1 - step);
    std::copy(below_behind, below_behind + 3, last);
    row_errors_.swap(below_errors_);
    ++row_;
    return indices_.data();
}
