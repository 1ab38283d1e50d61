#pragma once

// The character that one byte stands for in the system's one-byte (ANSI)
// code page: the active code page on Windows, Windows-1252 elsewhere. ASCII
// bytes always stand for themselves.
char16_t AnsiCodePageUnit(unsigned char byte);
