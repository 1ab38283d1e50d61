#include "text/ansi_code_page.h"

#include <windows.h>

char16_t AnsiCodePageUnit(unsigned char byte) {
  const char text = static_cast<char>(byte);
  wchar_t unit = 0;
  if (MultiByteToWideChar(CP_ACP, 0, &text, 1, &unit, 1) != 1) {
    // Not a whole character (a lead byte of a two-byte code page): the unit
    // of the same value, as for any byte that begins no character.
    return byte;
  }
  return static_cast<char16_t>(unit);
}
