#pragma once

// Signals that would end the program in the middle of its work without a
// word: a standard output whose reader went away (SIGPIPE) and a file-size
// limit (SIGXFSZ). Ignored, the write that met them fails instead: a line
// for a closed standard output is dropped, and a write beyond the limit
// fails like one on a full disk, which is reported and rolled back.
void IgnoreWriteSignals();
