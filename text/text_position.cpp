/*
 * Counts line feeds and bytes that are not UTF-8 continuations before the offset: offset 4 in
 * "a\nén" (é takes two bytes) gives 2:2.
 */
#include "text/text_position.h"

std::string TextPosition(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}
