#pragma once
#include <string_view>

// How the layout learns the size of a text: the screen, a printer and a PDF writer measure
// with their own fonts; tests measure with fixed metrics. Texts are UTF-8.

namespace kv {

struct TextSize {
    int width = 0;
    int height = 0;
};

class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // Size of the text in the current font, in device units.
    virtual TextSize measure(std::string_view utf8) const = 0;
};

} // namespace kv
