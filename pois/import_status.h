#pragma once

// How a step of an import ended. A step that fails has said why through the
// message channel before it returns; its callers only pass the status on.
enum class ImportStatus {
  kOk,
  kFailed,
};
