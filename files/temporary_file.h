#pragma once

#include <string>

// The system-dependent part of OutputFile: the temporary file that receives
// the text, and how it takes the place of the target.
//
// Where the system allows, the file has no name until it is complete, so
// that a run killed at any moment leaves nothing behind. Elsewhere it is
// named "<target>.tmp-XXXXXX" beside the target and removed on every path,
// also when the program is ended by SIGINT, SIGTERM or SIGHUP. A file-size
// limit makes writes fail (with EFBIG) rather than end the program, so the
// failure is reported like any other write error.
struct TemporaryFile {
  int descriptor = -1;  // open for writing; closed by the stream made from it
  std::string path;     // empty while the file has no name
};

// Creates the temporary file for `target` in the target's directory, for
// text (the system's line ends) or, with `binary`, bytes as they are. Returns
// 0, or the system's error number.
int CreateTemporaryFile(const std::string& target, TemporaryFile& file, bool binary = false);

// Syncs the complete file, puts it in place of `target` (replacing an
// existing file) while its descriptor is still open, then syncs the folder
// that holds the new name (on Windows the replacing move writes through).
// Returns 0, or the system's error number with `step` set to what failed
// ("write", "replace", "sync the folder of"); after the last the file is in
// place.
int PublishTemporaryFile(TemporaryFile& file, const std::string& target, const char*& step);

// Why writes to the file fail, for a stream that only knows that one did:
// the system's error number of a one-byte write at its end (a full disk, a
// file-size limit), or EIO when that write succeeds.
int WriteErrorOf(const TemporaryFile& file);

// Removes a named temporary file that was not published; nothing to do for
// an unnamed one, which goes with its descriptor.
void RemoveTemporaryFile(TemporaryFile& file);

// For tests: with true, files are made named even where unnamed ones are
// possible.
void ForceNamedTemporaryFiles(bool force);

// For tests: `observer` (none with nullptr) is told each step of publishing
// as it is done: "sync the file", "rename", "sync the folder".
using PublishObserver = void (*)(const char* done);
void ObservePublishing(PublishObserver observer);
